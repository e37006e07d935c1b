// Runs a fixed number of frames of one benchmark scenario, for instruction counts
// under callgrind (valgrind --tool=callgrind --instr-atstart=no): only the measured
// frames are collected. Repeatable on a busy machine, unlike wall-clock figures.
//
//   drov_frame_profile <scenario> [frames]
//   scenarios: level9-1, level9-2, level9-3 (a 16 ms level-9 frame of that stage),
//              level9-busy-1 .. -3 (the same, firing weapon 1 all the while),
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
#include "world.h"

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
    const drov::World& w = scenario->world();
    std::printf("%s: %d frames, position %.3f %.3f %.3f, %u shots fired\n", argv[1], frames,
                w.position[0], w.position[1], w.position[2], w.shots_fired);
    return 0;
}
