// The embedded data block between writable definitions, in the order the source has
// them (this file is compiled with -fno-toplevel-reorder): the compiler writes the
// second definition without naming its section again, so the block must leave the
// assembler in the section it found, or the variable lands in read-only code.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <vector>

int drov_probe_before = 1;
#include "embed_probe_data.cpp"
int drov_probe_after = 2;

extern "C" {
__attribute__((visibility("hidden"))) extern const unsigned char drov_embedded_embed_probe_begin[];
__attribute__((visibility("hidden"))) extern const unsigned char drov_embedded_embed_probe_end[];
}

namespace {

TEST(Embed, TheDataBlockLeavesTheSectionAsItFoundIt) {
    volatile int* before = &drov_probe_before;
    volatile int* after = &drov_probe_after;
    *before = 3;
    *after = 4;
    EXPECT_EQ(drov_probe_before + drov_probe_after, 7);
}

TEST(Embed, TheDataBlockHoldsTheFileAndAZeroAfterIt) {
    std::FILE* f = std::fopen(DROV_EMBED_PROBE_FILE, "rb");
    ASSERT_NE(f, nullptr);
    std::vector<unsigned char> want;
    for (int c; (c = std::fgetc(f)) != EOF;) want.push_back(static_cast<unsigned char>(c));
    std::fclose(f);
    const std::vector<unsigned char> got(drov_embedded_embed_probe_begin,
                                         drov_embedded_embed_probe_end);
    EXPECT_EQ(got, want);
    EXPECT_EQ(drov_embedded_embed_probe_end[0], 0);
}

}  // namespace
