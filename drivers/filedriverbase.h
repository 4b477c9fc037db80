// The abstract media driver every medium (host folder, D64, T64, M2I, x00) implements.
#pragma once

#include "drivers/dosname.h"

#include <QString>
#include <QStringList>

class ISendLine;
struct Directory;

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
    // Mounts an image held in memory (a member of an archive), read-only: it has no host file
    // to be written back to. label names it in the log. False for a medium that cannot.
    virtual bool mountMemoryImage(const QByteArray& bytes, const QString& label);
    virtual bool supportsListing() const;
    // Fills the directory with only the entries the filter accepts; false when the medium's
    // directory could not be read (what it holds is still listed).
    virtual bool readDirectory(const ListingFilter& filter, Directory& directory);
    virtual bool supportsMediaInfo() const;
    virtual bool sendMediaInfo(ISendLine& out);
    virtual bool fopen(const QString& name);
    // Opens a file for a SAVE; type is the one the name asked for (None: the medium's default).
    virtual int fopenWrite(const QString& name, bool replace, CbmFileType type);
    // Opens an existing file so that what a SAVE sends goes after its end (",A"); 62 when the
    // file is missing, 64 when it is of another type than the one asked for.
    virtual int fopenAppend(const QString& name, CbmFileType type);
    virtual QString openedFileName() const = 0;
    virtual qint64 openedFileSize() const = 0;
    // The type of the open file; None on a medium that keeps no types.
    virtual CbmFileType openedFileType() const;
    virtual bool fileExists(const QString& name);
    virtual int renameFile(const QString& oldName, const QString& newName);
    virtual int copyFiles(const QStringList& sources, const QString& destination);
    // Deletes every file the selection lists (the files $ with the same patterns and type
    // shows) and appends the name of each one that went to removed; the result is the DOS
    // status (a medium that cannot delete answers 26).
    virtual int scratchFiles(const ListingFilter& selection, QStringList& removed);
    virtual char getc() = 0;
    // Up to maxBytes of the open file into `into`: fewer only where the file ends, and then
    // isEOF() is true. Media that hold the file in memory or read a host file override it; the
    // default takes one getc at a time.
    virtual int getBytes(char* into, int maxBytes);
    virtual bool isEOF() const = 0;
    virtual bool putc(char c);
    virtual bool close() = 0;
    // The DOS code of the last save's outcome, known once close() has run.
    virtual int saveStatus() const;
    // Drops a save in progress, keeping nothing of what arrived (or whatever it replaces).
    virtual void cancelSave();
    // Formats the medium in the drive with a new name (and ID).
    virtual int newDisk(const QString& name, const QString& id);
    // Creates a new empty medium of this driver's type as the host file hostPath (N:NAME.EXT,ID,
    // an absolute path in the current folder); 63 when a file of that name exists.
    virtual int createImage(const QString& hostPath, const QString& id);
    // Reads the medium again from its host file; false when the driver keeps nothing to re-read.
    virtual bool reinitialize();
    // Rebuilds the medium's allocation from its files (the V command).
    virtual int validateDisk();

    // A medium with folders of its own (an archive's): enters the one the pattern names, or goes
    // up one; false when there is none (at the medium's top, for leaveFolder).
    virtual bool enterFolder(const QString&) { return false; }
    virtual bool leaveFolder() { return false; }

    // A medium nothing may change, not even by a new image file in the folder it is in (the
    // drive's current folder is inside it).
    virtual bool isReadOnly() const { return false; }

    // Whether the medium's file names are host paths, where a '/' leads to another folder;
    // inside an image it is a character of a name.
    virtual bool namesAreHostPaths() const { return false; }

    bool matchesExtension(const QString& fileName) const;

protected:
    uchar m_status = 0;
};
