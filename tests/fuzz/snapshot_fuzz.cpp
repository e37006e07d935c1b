// libFuzzer target: apply_snapshot on arbitrary bytes.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "snapshot_check.h"

// Passes the input to check_snapshot_input and turns a non-empty result into a message and an
// abort, which libFuzzer records as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string failure = drov::fuzz::check_snapshot_input(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "snapshot check failed: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
