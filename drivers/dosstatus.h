// The 1541's DOS status codes, as drivers, the engine and the DOS commands return them.
#pragma once

namespace DosStatus {

constexpr int ok = 0;
constexpr int filesScratched = 1;
constexpr int readError = 23; // a host file gave fewer bytes than it holds
constexpr int writeError = 25;
constexpr int writeProtectOn = 26;
constexpr int syntaxError = 30;    // malformed parameters or name
constexpr int invalidName = 33;    // a wildcard where one file must be named
constexpr int noName = 34;         // a name is missing
constexpr int unknownCommand = 39; // no command matches the line
constexpr int writeFileOpen = 60;  // a command that would disturb the file open for writing
constexpr int fileNotOpen = 61;
constexpr int fileNotFound = 62;
constexpr int fileExists = 63;
constexpr int fileTypeMismatch = 64;
constexpr int directoryError = 71;
constexpr int diskFull = 72;
constexpr int driveIdentification = 73;
constexpr int driveNotReady = 74;
constexpr int notImplemented = 98;

} // namespace DosStatus
