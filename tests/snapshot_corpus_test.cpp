// The fuzz target's committed seed corpus, replayed under the sanitizers of this build.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/snapshot_check.h"

namespace drov {
namespace {

TEST(SnapshotCorpus, EverySeedPassesTheFuzzCheck) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(DROV_SNAPSHOT_CORPUS))
        if (entry.is_regular_file()) files.push_back(entry.path());
    // A directory is listed in no defined order; sorting keeps the order of failures the same
    // between runs.
    std::sort(files.begin(), files.end());
    // Without this, an empty folder would pass without checking a thing.
    ASSERT_FALSE(files.empty()) << "no seeds in " << DROV_SNAPSHOT_CORPUS;

    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        // The check returns an empty string for success.
        EXPECT_EQ(fuzz::check_snapshot_input(bytes.data(), bytes.size()), "") << path.filename();
    }
}

}  // namespace
}  // namespace drov
