// libFuzzer target: arbitrary DOS command lines parsed and executed on a scratch folder.
#include "fuzzharness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzHarness::prepareFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    FuzzHarness::runDosCommands(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    return 0;
}
