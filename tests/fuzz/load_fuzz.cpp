// libFuzzer target: the snapshot loader on arbitrary bytes (format in load_check.h).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "load_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string failure = drov::fuzz::check_load_input(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "load check failed: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
