// The drive's DOS status: the code the computer reads next, and the table of its texts.
#pragma once

#include <QByteArray>
#include <QString>

class StatusTable
{
public:
    // "62,FILE NOT FOUND" for 62; "99,UNKNOWN ERROR" for a code the table lacks.
    static QString text(int code);

    int code() const { return current; }
    void set(int code) { current = code; }
    // A status read: the code it answers, after which the drive reports OK again.
    int take();
    // How many files the last scratch removed: the track field of its status text.
    int scratchedFiles() const { return scratched; }
    void setScratchedFiles(int count) { scratched = count; }
    // The text a status text request answers for code, with its track and sector fields.
    QString fullText(int code) const;

private:
    int current = 0;
    int scratched = 0;
};
