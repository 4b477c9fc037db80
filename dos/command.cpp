// Placeholder parser until the DOS commands land: every command line answers SYNTAX ERROR.
#include "dos/command.h"

namespace CBMDos {

Command* Command::parseCommand(const QByteArray&, QByteArray&)
{
    return nullptr;
}

} // namespace CBMDos
