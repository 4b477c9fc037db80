// libFuzzer target: an arbitrary file mounted, listed and read by one image driver
// (FUZZ_IMAGE names it: D64, D71, D81, T64, X00 or M2I).
#include "fuzzharness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzHarness::prepareFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    // The harness only reads the input during the call: no copy.
    FuzzHarness::runImageDriver(
        FuzzHarness::Image::FUZZ_IMAGE,
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size)));
    return 0;
}
