// The board's requests as bytes ('O', 'W', 'E', 'N', ...): the one place that frames them.
#pragma once

#include <QByteArray>

namespace Requests {

// A request's length byte counts the whole request, its header included.
constexpr int maxRequestBytes = 255;
constexpr int openHeaderBytes = 3;
constexpr int writeHeaderBytes = 2;
constexpr int maxOpenName = maxRequestBytes - openHeaderBytes;
constexpr int maxWriteData = maxRequestBytes - writeHeaderBytes;

// 'O', length, channel, name; empty when the name cannot travel in one request (its length byte
// would wrap and the rest of the name would be taken for further requests).
QByteArray open(quint8 channel, const QByteArray& name);
// 'W', length, data; empty when the data exceed one request.
QByteArray write(const QByteArray& data);
// All of data as 'W' requests of at most blockSize (1 to maxWriteData) bytes each.
QByteArray writes(const QByteArray& data, int blockSize = maxWriteData);
// 'E' with the status code whose text is wanted.
QByteArray statusText(qint8 code);
// 'N' with a chunk size (the size in force stays for later 'R's), or 'R' for size 0.
QByteArray readChunk(quint8 chunkSize = 0);
// 'L': the next line of the listing that is open.
QByteArray listingLine();
// 'C': the file open on a data channel is closed.
QByteArray close();

} // namespace Requests
