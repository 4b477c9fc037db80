// Placeholder of the D64 driver until the image drivers land.
#pragma once

#include "drivers/filedriverbase.h"

class D64 : public FileDriverBase
{
public:
    explicit D64(const QString& hostPath = QString());

    const QStringList& extensions() const override;
    bool mountHostImage(const QString& hostPath) override;
    void unmountHostImage() override;
    QString openedFileName() const override;
    qint64 openedFileSize() const override;
    char getc() override;
    bool isEOF() const override;
    bool close() override;
};
