// Fuzz harness shared by the libFuzzer targets and the regression replay of their findings.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace FuzzHarness {

// Prepares the process once: a Qt application object and the work folders (each a sentinel
// file beside a scratch folder, in memory where the system offers it), which every run restores.
void initialise();

// Lets the process write only inside the work folders and the folders named in
// KORVENT_FUZZ_WRITABLE (colon-separated), using Landlock; false when the kernel lacks it.
// Fuzzing must not run without it: the native file system driver takes names as host paths,
// so arbitrary input reaches the whole disk. The sandbox cannot be lifted, and it keeps the
// process from removing the work folders themselves.
bool confineWrites();

// Removes the work folders (only for a process that is not confined).
void releaseWorkArea();

// For the fuzz targets: initialise, confine, drop Qt's debug and warning output and the event
// log (both slow the fuzzer down and nobody reads them), and exit when there is no sandbox
// (unless the environment sets KORVENT_FUZZ_UNCONFINED).
void prepareFuzzing();

// Each run restores the fixtures, feeds the input, checks the invariants and aborts the
// process with a message on stderr at the first violation.

// Feeds the bytes, in pieces, to the board link's request decoder with the engine on a
// scratch folder and checks every reply the engine writes. The board may move through the
// host's folders ('_', '//'), so what it changes outside the scratch folder is not checked.
void runDecoder(const QByteArray& input);

// Parses and executes each line of the input (lines end at '\n') as a DOS command. A command
// that leaves the drive in its folder must change nothing in the folders above it (the board
// may move up with '_' and act there, but no name may reach out of the current folder).
void runDosCommands(const QByteArray& input);

// The image targets (one per registered disk format, then t64, x00, m2i, zip and 7z) mount the
// input as an image of their medium, list it, give its media information and read every file it
// lists; on a disk image they also save, rename, scratch, copy and validate. Nothing beside
// the scratch folder may change.

// The one list of the fuzz targets: decoder, dos, then the image targets. Each name is also
// the target's tests/fuzz-corpus folder and what KORVENT_FUZZ_TARGET picks in fuzz_korvent.
QStringList targetNames();
// Runs the named target on the input; false when there is no target of that name.
bool runTarget(const QString& name, const QByteArray& input);

} // namespace FuzzHarness
