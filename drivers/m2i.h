// Placeholder of the M2I driver until the image drivers land.
#pragma once

#include "drivers/filedriverbase.h"

class M2I : public FileDriverBase
{
public:
    explicit M2I();

    const QStringList& extensions() const override;
    bool mountHostImage(const QString& hostPath) override;
    void unmountHostImage() override;
    QString openedFileName() const override;
    qint64 openedFileSize() const override;
    char getc() override;
    bool isEOF() const override;
    bool close() override;
};
