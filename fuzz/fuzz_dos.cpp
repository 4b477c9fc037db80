// libFuzzer target: arbitrary DOS command lines parsed and executed on a scratch folder.
#include "fuzzharness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzHarness::prepareFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    // The harness only reads the input during the call: no copy.
    FuzzHarness::runDosCommands(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size)));
    return 0;
}
