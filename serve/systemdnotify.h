// Service state for systemd (Type=notify): a datagram to $NOTIFY_SOCKET, nothing without it.
#pragma once

#include <QByteArray>

namespace SystemdNotify {

// Sends state lines such as "READY=1\nSTATUS=Serving"; false when there is no manager to tell
// or the datagram could not be sent.
bool send(const QByteArray& state);

} // namespace SystemdNotify
