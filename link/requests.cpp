// The board's requests as bytes: the one place that frames them.
#include "link/requests.h"

namespace Requests {

QByteArray open(quint8 channel, const QByteArray& name)
{
    // The single length byte counts the header too, so an overlong name yields an empty result,
    // not a wrong length.
    if (name.size() > maxOpenName)
        return {};
    QByteArray request;
    request.append('O')
        .append(static_cast<char>(name.size() + openHeaderBytes))
        .append(static_cast<char>(channel))
        .append(name);
    return request;
}

QByteArray write(const QByteArray& data)
{
    if (data.size() > maxWriteData)
        return {};
    return QByteArray(1, 'W') + static_cast<char>(data.size() + writeHeaderBytes) + data;
}

// blockSize must lie in 1 to maxWriteData: at 0 the loop never advances, and a block over the
// limit adds nothing.
QByteArray writes(const QByteArray& data, int blockSize)
{
    QByteArray requests;
    for (int offset = 0; offset < data.size(); offset += blockSize)
        requests += write(data.mid(offset, blockSize));
    return requests;
}

QByteArray statusText(qint8 code)
{
    // The decoder reads this byte back as signed: -1 travels as 0xFF.
    return QByteArray(1, 'E') + static_cast<char>(code);
}

QByteArray readChunk(quint8 chunkSize)
{
    // Size 0 goes as a bare 'R', which the decoder hands on as chunk size 0.
    return chunkSize == 0 ? QByteArray(1, 'R') : QByteArray(1, 'N') + static_cast<char>(chunkSize);
}

QByteArray listingLine()
{
    return QByteArray(1, 'L');
}

QByteArray close()
{
    return QByteArray(1, 'C');
}

} // namespace Requests
