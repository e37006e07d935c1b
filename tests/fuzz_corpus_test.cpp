// The fuzz targets' committed corpora, replayed under the sanitizers of this build, in
// shards so that ctest runs them side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "load_check.h"
#include "play_check.h"

namespace drov {
namespace {

// Replays a target's corpus by listing its directory, sorting the paths and giving shard s the
// files s, s + 6, s + 12 and so on. With shards 0 to 5 run, the files are covered once. The checks
// report by returned text, so an empty string is a pass.
constexpr int kShards = 6;

std::vector<std::filesystem::path> corpus_files(const char* target) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(DROV_FUZZ_CORPUS) / target))
        if (entry.is_regular_file()) files.push_back(entry.path());
    // Directory order is unspecified, and shards may run as separate processes; without one shared
    // order they could skip a file or repeat it.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::uint8_t> contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <class Check>
void replay_shard(const char* target, int shard, Check check) {
    const auto files = corpus_files(target);
    // With six files even shard 5 has one to check; an empty corpus would otherwise pass
    // unnoticed.
    ASSERT_GE(files.size(), static_cast<std::size_t>(kShards)) << "too few inputs for " << target;
    for (std::size_t i = static_cast<std::size_t>(shard); i < files.size(); i += kShards) {
        const auto bytes = contents(files[i]);
        EXPECT_EQ(check(bytes.data(), bytes.size()), "") << target << "/" << files[i].filename();
    }
}

class FuzzCorpus : public testing::TestWithParam<int> {};

TEST_P(FuzzCorpus, EveryLoadInputPassesTheLoadCheck) {
    replay_shard("load", GetParam(), fuzz::check_load_input);
}

TEST_P(FuzzCorpus, EveryPlayInputPassesThePlayCheck) {
    replay_shard("play", GetParam(), fuzz::check_play_input);
}

INSTANTIATE_TEST_SUITE_P(Shards, FuzzCorpus, testing::Range(0, kShards));

}  // namespace
}  // namespace drov
