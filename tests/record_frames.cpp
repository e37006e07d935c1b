// Prints a record of scripted sessions on every level, the World hashed after every
// frame (support/frame_record.h). A change that must not change play (a faster
// collision query, say) leaves the output as it was: run it before and after, with
// the same build preset, and compare. The records differ between toolchains (the C
// runtime's mathematics differ), so they are not kept in the repository.
//
//   record_frames            all sessions
//   record_frames <name>...  the named ones ("walk level 9", "erratic map 92")
#include <cstdio>
#include <string>
#include <vector>

#include "support/frame_record.h"

int main(int argc, char** argv) {
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) names.emplace_back(argv[i]);
    if (names.empty()) names = drov::test::session_names();
    std::puts("# state: all but the trace scratch planes; planes: those alone");
    for (const auto& name : names) {
        std::puts(drov::test::format_record(drov::test::record_session(name)).c_str());
    }
    return 0;
}
