// An engine behind the request decoder, serving a folder to a board that is not there.
#include "serveddrive.h"

#include "link/requests.h"

ServedDrive::ServedDrive(const QString& folder)
{
    engine.setFileOpsNotify(&notify);
    engine.setImageFilters(settings.imageFilters, settings.showDirectories);
    engine.setImageDirectory(folder);
}

ServedDrive::~ServedDrive()
{
    // Detached first, so the engine holds no pointer to notify during its own destruction.
    engine.setFileOpsNotify(nullptr);
}

QByteArray ServedDrive::request(const QByteArray& bytes)
{
    // Cleared so that an unanswered request returns nothing, not the previous reply.
    notify.lastReply.clear();
    buffer.append(bytes);
    link.decodeRequests(buffer);
    return notify.lastReply;
}

QByteArray ServedDrive::open(quint8 channel, const QByteArray& name)
{
    return request(Requests::open(channel, name));
}

int ServedDrive::openCode(const QByteArray& name)
{
    const QByteArray reply = open(0, name);
    // The unsigned cast keeps codes from 128 up apart from the -1 for no response.
    return reply.size() == 3 && reply.at(0) == '>' ? static_cast<uchar>(reply.at(1)) : -1;
}

int ServedDrive::drainListing()
{
    int lines = 0;
    // The reply that ends the loop is fetched too, but not counted.
    while (request("L").startsWith('L'))
        ++lines;
    return lines;
}
