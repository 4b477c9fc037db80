// The P00/R00/S00 container driver: one host file whose 26-byte header carries the CBM name.
#pragma once

#include "drivers/nativefs.h"

#include <QByteArray>

class x00FS : public NativeFS
{
public:
    using NativeFS::NativeFS;

    const QStringList& extensions() const override;
    void unmountHostImage() override;
    bool supportsListing() const override;
    bool supportsMediaInfo() const override;
    bool fopen(const QString& name) override;
    int fopenWrite(const QString& name, bool replace, CbmFileType type) override;
    CbmFileType openedFileType() const override;
    bool close() override;

    static constexpr int headerSize = 26;

protected:
    // A container keeps the name it was sent as: its header holds the CBM name and type.
    QString newFileName(const QString& name, CbmFileType) const override { return name; }

private:
    bool headerIsValid() const;

    QByteArray m_header = QByteArray(headerSize, '\x01');
};
