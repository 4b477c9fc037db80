// Service state for systemd: the notification protocol is one datagram per message on the
// AF_UNIX socket named by $NOTIFY_SOCKET ('@' at its start names an abstract socket).
#include "systemdnotify.h"

#include <QtGlobal>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace SystemdNotify {

bool send(const QByteArray& state)
{
    const QByteArray path = qgetenv("NOTIFY_SOCKET");
    sockaddr_un address = {};
    if (path.size() < 2 || static_cast<size_t>(path.size()) >= sizeof(address.sun_path) ||
        (path.at(0) != '/' && path.at(0) != '@'))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    if (address.sun_path[0] == '@')
        address.sun_path[0] = '\0';
    const int socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return false;
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + static_cast<size_t>(path.size()));
    const ssize_t sent =
        ::sendto(socket, state.constData(), static_cast<size_t>(state.size()), MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&address), length);
    ::close(socket);
    return sent == state.size();
}

} // namespace SystemdNotify
