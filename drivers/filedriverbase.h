// The abstract media driver every medium (host folder, D64, T64, M2I, x00) implements.
#pragma once

#include <QString>
#include <QStringList>

class ISendLine;

class FileDriverBase
{
public:
    // Bits of m_status.
    enum StatusBits : unsigned char
    {
        IMAGE_OK = 0x01,
        FILE_OPEN = 0x02,
        FILE_EOF = 0x04,
        DIR_OPEN = 0x08,
        DIR_EOF = 0x10
    };

    virtual ~FileDriverBase() = default;

    virtual const QStringList& extensions() const = 0;
    virtual QString extensionsJoined() const;
    virtual bool mountHostImage(const QString& hostPath) = 0;
    virtual void unmountHostImage() = 0;
    virtual bool supportsListing() const;
    virtual bool sendListing(ISendLine& out);
    virtual bool supportsMediaInfo() const;
    virtual bool sendMediaInfo(ISendLine& out);
    virtual int reservedStatus(const QString& unused);
    virtual bool fopen(const QString& name);
    virtual int fopenWrite(const QString& name, bool replace);
    virtual QString openedFileName() const = 0;
    virtual qint64 openedFileSize() const = 0;
    virtual bool fileExists(const QString& name);
    virtual int renameFile(const QString& oldName, const QString& newName);
    virtual int copyFiles(const QStringList& sources, const QString& destination);
    virtual bool deleteFile(const QString& name);
    virtual char getc() = 0;
    virtual bool isEOF() const = 0;
    virtual bool putc(char c);
    virtual bool close() = 0;
    virtual uchar status() const;
    virtual bool setCurrentDirectory(const QString& dir);
    virtual int newDisk(const QString& name, const QString& id);
    // Rebuilds the medium's allocation from its files (the V command).
    virtual int validateDisk();
    // 0 when the medium can be changed now, else the DOS code that refuses a change.
    virtual int writeRefusal();
    // The DOS code of the last close of a file being written (a disk may turn out full).
    virtual int closeStatus() const;

    bool matchesExtension(const QString& fileName) const;

    // Removes the leading blanks of an entry text so the opening quote stays in one column
    // after the CBM prints the line number: one character per decimal digit beyond the first.
    static QString alignColumns(unsigned short lineNumber, const QString& text);

protected:
    uchar m_status = 0;
};
