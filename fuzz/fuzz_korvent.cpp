// libFuzzer program for every fuzz target: KORVENT_FUZZ_TARGET names the one it runs
// (FuzzHarness::targetNames(); "list" prints them, one a line).
#include "fuzzharness.h"

#include <cstdio>
#include <cstdlib>

namespace {
QString target;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    target = qEnvironmentVariable("KORVENT_FUZZ_TARGET");
    const QStringList names = FuzzHarness::targetNames();
    if (target == QLatin1String("list")) {
        for (const QString& name : names)
            std::printf("%s\n", qPrintable(name));
        std::exit(0);
    }
    if (!names.contains(target)) {
        std::fprintf(stderr, "KORVENT_FUZZ_TARGET names no target; it takes one of: %s\n",
                     qPrintable(names.join(QLatin1Char(' '))));
        std::exit(2);
    }
    FuzzHarness::prepareFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    // The harness only reads the input during the call: no copy.
    FuzzHarness::runTarget(target,
                           QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size)));
    return 0;
}
