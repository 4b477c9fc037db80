// What the log tells a user of one LOAD or SAVE: the name, the bytes moved and the medium.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class TransferReport
{
public:
    // computer names the machine in the log ("C64"); medium is the image's file name or the
    // folder's path.
    void loadStarted(const QString& computer, const QString& name, qint64 size,
                     const QString& medium);
    void saveStarted(const QString& computer, const QString& name, const QString& medium);
    void bytesMoved(int count);
    // The computer closed the LOAD before its last byte.
    void brokenOff();
    // The line for the transfer that ends with this drive status, empty when none was open or
    // the save failed (the medium logs why); the report is then idle again.
    QString closed(int status);

    // The line for a scratch that removed these files (none when nothing matched) from the
    // medium.
    static QString scratched(const QStringList& names, const QString& medium);

    // The computer's word for itself in the log, from the machine look's name ("C 64": "C64").
    static QString computerName(const QString& machine);
    // A byte count as people read it: 21,129.
    static QString byteCount(qint64 bytes);

private:
    enum Kind
    {
        Idle,
        Load,
        Save
    };

    Kind kind = Idle;
    QString computer;
    QString name;
    QString medium;
    qint64 size = 0;
    qint64 bytes = 0;
    bool broken = false;
};
