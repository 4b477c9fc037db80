// libFuzzer target: arbitrary bytes from the board through the request decoder and the engine.
#include "fuzzharness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzHarness::prepareFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    // The harness only reads the input during the call: no copy.
    FuzzHarness::runDecoder(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size)));
    return 0;
}
