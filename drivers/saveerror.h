// The DOS code the computer reads for a save the host file system could not complete.
#pragma once

class QFileDevice;

// A full disk, a folder that cannot be written, a current folder that is gone, or another
// write error.
int saveErrorCode(const QFileDevice& file);
