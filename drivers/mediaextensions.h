// The host file extensions each medium is mounted by: the drivers answer extensions() from
// here, and the settings' default image filter lists them all.
#pragma once

#include <QStringList>

namespace MediaExtensions {

const QStringList& tape();      // T64
const QStringList& index();     // M2I
const QStringList& container(); // P00, R00, S00
const QStringList& swapList();  // LST: the disks of a multi-disk game, one path a line
// ZIP, 7Z, TAR.GZ (TGZ), TAR.XZ (TXZ): served as read-only folders.
const QStringList& archive();
// Whether a host name is an archive's, by its extension alone: nothing is opened.
bool isArchive(const QString& fileName);

// Every medium's, in the order the drive tries them: the registered disk formats first; then
// the swap list's, which mounts its first disk, and the archives'.
QStringList mountable();

} // namespace MediaExtensions
