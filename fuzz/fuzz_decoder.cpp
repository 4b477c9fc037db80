// libFuzzer target: arbitrary bytes from the board through the request decoder and the engine.
#include "fuzzharness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzHarness::prepareFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    FuzzHarness::runDecoder(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    return 0;
}
