// Sizes of many host files at once, for listings that show one size per entry.
#pragma once

#include <QStringList>
#include <QVector>

// The size in bytes of each path (0 for a missing one), in the order given. Each look-up is a
// system call of its own, so large lists are looked up in parallel; the call returns when all
// sizes are known.
QVector<qint64> hostFileSizes(const QStringList& paths);
