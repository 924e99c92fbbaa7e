// The libFuzzer entry point of one target, named when it is built.
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzTargets.h"

#ifndef VELLUMARK_FUZZ_TARGET
#error "VELLUMARK_FUZZ_TARGET names the target"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const vellumark::fuzz::Target* const target = [] {
        const auto* t = vellumark::fuzz::targetNamed(VELLUMARK_FUZZ_TARGET);
        if (!t) {
            std::fprintf(stderr, "no fuzz target named %s\n", VELLUMARK_FUZZ_TARGET);
            std::abort();
        }
        return t;
    }();
    return target->run(data, size);
}
