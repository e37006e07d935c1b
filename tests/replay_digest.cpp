// Plays the replay sessions of the given levels (default: every level) at every
// difficulty, or at the one given after a colon, straight through and with reloads, and prints one
// line per session with checksums of its saves. Two processes, or two platforms, that print the
// same lines have played the same games. Fails when a session could not be played as scripted or
// its reloaded run ends apart from the straight one.
//
//   replay_digest [--dump <folder>] [level[:difficulty]...]
// --dump writes every save to <folder>/<level>_<difficulty>_<run>_<mark>.snap, for a
// closer look at where two platforms part.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "snapshot.h"
#include "support/replay_session.h"

namespace {

std::uint32_t digest(const std::vector<std::uint8_t>& bytes) {
    return drov::fnv1a32(bytes.data(), bytes.size());
}

// The checksum of every mark's save, chained in order.
std::uint32_t marks_digest(const drov::test::ReplayRun& run) {
    std::vector<std::uint8_t> all;
    for (const auto& m : run.marks) {
        const std::uint32_t d = digest(m.save);
        for (int i = 0; i < 4; ++i) all.push_back(static_cast<std::uint8_t>(d >> (8 * i)));
    }
    return digest(all);
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

}  // namespace

int main(int argc, char** argv) {
    struct Case {
        int level, difficulty;
    };
    std::vector<Case> cases;
    std::string dump;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--dump" && i + 1 < argc) {
            dump = argv[++i];
            continue;
        }
        const auto colon = arg.find(':');
        const int level = std::atoi(arg.substr(0, colon).c_str());
        if (colon != std::string::npos) {
            cases.push_back({level, std::atoi(arg.substr(colon + 1).c_str())});
        } else {
            for (int d = 0; d < 4; ++d) cases.push_back({level, d});
        }
    }
    if (cases.empty())
        for (int level : {1, 2, 3, 4, 5, 6, 7, 9})
            for (int d = 0; d < 4; ++d) cases.push_back({level, d});

    int failures = 0;
    for (const Case& c : cases) {
        const auto [level, difficulty] = c;
        std::vector<std::uint8_t> straight_ending;
        for (bool reload : {false, true}) {
            const auto run = drov::test::run_replay_session(level, difficulty, reload);
            std::printf(
                "level %d difficulty %d %s: %d frames, %zu marks %08x, ending %zu bytes %08x",
                level, difficulty, reload ? "reloaded" : "straight", run.frames, run.marks.size(),
                marks_digest(run), run.ending.size(), digest(run.ending));
            if (!run.failure.empty()) {
                std::printf(", failed: %s", run.failure.c_str());
                ++failures;
            } else if (reload && run.ending != straight_ending) {
                std::printf(", failed: the reloaded run ends apart from the straight one");
                ++failures;
            }
            if (!reload) straight_ending = run.ending;
            if (!dump.empty()) {
                const std::string stem = dump + "/" + std::to_string(level) + "_" +
                                         std::to_string(difficulty) +
                                         (reload ? "_reloaded_" : "_straight_");
                for (std::size_t k = 0; k < run.marks.size(); ++k)
                    write_file(stem + std::to_string(k) + ".snap", run.marks[k].save);
                write_file(stem + "end.snap", run.ending);
            }
            std::printf("\n");
        }
    }
    return failures == 0 ? 0 : 1;
}
