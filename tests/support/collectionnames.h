// Host names as a collection of downloaded programs has them: titles with years, sides and
// groups in brackets, most longer than a listed name, some twice in another case.
#pragma once

#include <QStringList>

namespace TestSupport {

// count distinct host names ending in ".prg"; every tenth is followed by its upper-case twin.
QStringList collectionNames(int count);

} // namespace TestSupport
