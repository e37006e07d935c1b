// Runs a fixed number of frames of one benchmark scenario, for instruction counts
// under callgrind (valgrind --tool=callgrind --instr-atstart=no): only the measured
// frames are collected. Repeatable on a busy machine, unlike wall-clock figures.
//
//   drov_frame_profile <scenario> [frames]
//   scenarios: level9-1, level9-2, level9-3 (a 16 ms level-9 frame of that stage),
//              level9-firing (walking and firing on stage 1), level1
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include "support/frame_scenarios.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <scenario> [frames]\n", argv[0]);
        return 2;
    }
    const int frames = argc > 2 ? std::atoi(argv[2]) : 100;
    auto scenario = drov::test::make_frame_scenario(argv[1]);
    if (!scenario) {
        std::fprintf(stderr, "unknown scenario %s\n", argv[1]);
        return 2;
    }
    CALLGRIND_START_INSTRUMENTATION;
    for (int i = 0; i < frames; ++i) scenario->frame();
    CALLGRIND_STOP_INSTRUMENTATION;
    std::printf("%s: %d frames, position %.3f %.3f %.3f\n", argv[1], frames,
                scenario->world().position[0], scenario->world().position[1],
                scenario->world().position[2]);
    return 0;
}
