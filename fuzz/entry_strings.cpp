// libFuzzer entry point of the strings scanner target.
#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return vellumark::fuzz::strings(data, size);
}
