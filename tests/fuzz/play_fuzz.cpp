// libFuzzer target: a session played from arbitrary commands (format in play_check.h).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "play_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string failure = drov::fuzz::check_play_input(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "play check failed: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
