// The names the program runs under.
#include "session/programidentity.h"

#include <QCoreApplication>
#include <QString>

namespace ProgramIdentity {

// Sets the names on QCoreApplication from which a default-constructed QSettings derives its
// location, so changing the organization or application name leaves stored settings behind.
void apply()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Glimmerock_Software"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("korvent.glimmerock.org"));
    QCoreApplication::setApplicationName(QStringLiteral("KORVENT"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KORVENT_VERSION));
}

} // namespace ProgramIdentity
