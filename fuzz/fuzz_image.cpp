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
    FuzzHarness::runImageDriver(FuzzHarness::Image::FUZZ_IMAGE,
                                QByteArray(reinterpret_cast<const char*>(data), int(size)));
    return 0;
}
