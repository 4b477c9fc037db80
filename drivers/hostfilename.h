// Host file names as text that leads back to the file system's own bytes, also for names that
// are not UTF-8.
#pragma once

#include <QByteArray>
#include <QString>

namespace HostFileName {

// The length of the well-formed UTF-8 sequence at the start of bytes (no overlong forms, no
// surrogates, nothing above U+10FFFF), 0 where none starts there; its code point goes to c.
int utf8SequenceAt(const char* bytes, int available, uint& c);

// The name as text: its well-formed UTF-8 as the characters it encodes, and each byte that
// starts no well-formed sequence as the lone surrogate U+DC00 plus the byte, which no decoded
// name holds. So a name that is not UTF-8 keeps a text of its own (QFile::decodeName would make
// it U+FFFD, and QDir leaves it out).
QString fromBytes(const QByteArray& fileName);
// The bytes a text made by fromBytes (or any other text) names on the file system.
QByteArray toBytes(const QString& name);
// Appends the code point c to text, as a surrogate pair where it needs one.
void appendCharacter(QString& text, uint c);
// Whether QFile and QDir reach the file of this name: a name fromBytes made of UTF-8 that
// QFile::decodeName keeps as it is.
bool qtCanReach(const QByteArray& fileName);

} // namespace HostFileName
