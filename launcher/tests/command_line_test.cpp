/*
 * Tests the launcher's text helpers: quoting an argument, reading a decimal number, cutting a path
 * to its folder and naming the update folder. Most tests walk a table of inputs and expected
 * results, and go on after a mismatch so that one run reports every bad row. Quoting is checked
 * twice, against literal results and by having Windows split a command line built from quoted
 * texts. The tests share no state and can run in any order.
 */
#include <windows.h>
// windows.h first: the Windows headers below build on it.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <shellapi.h>
#include <string>
#include <vector>

#include "command_line.h"

namespace drov::launcher {
namespace {

struct QuoteCase {
    std::wstring text;
    std::wstring quoted;
};

// A run of n backslashes becomes 2n + 1 before a quote and 2n at the end of the text, where the
// closing quote follows; elsewhere it stays as it is. So one trailing backslash gives two, while
// those in C:\dir\file stay single.
TEST(Quote, EscapesBackslashesOnlyBeforeQuotes) {
    const QuoteCase cases[] = {
        {L"", L"\"\""},
        {L"plain", L"\"plain\""},
        {L"with blank", L"\"with blank\""},
        {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
        {L"end\\", L"\"end\\\\\""},
        {L"end\\\\", L"\"end\\\\\\\\\""},
        {L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},  // two backslashes and a quote: five and the quote
        {L"C:\\dir\\file", L"\"C:\\dir\\file\""},
        {L"\\", L"\"\\\\\""},
        {L"\"", L"\"\\\"\""},
    };
    for (const QuoteCase& c : cases) {
        // PrintToString is needed because a narrow stream has no output operator for std::wstring.
        EXPECT_EQ(quote(c.text), c.quoted) << "text: [" << testing::PrintToString(c.text) << "]";
    }
}

// The rules are CommandLineToArgvW's: whatever is quoted comes back out of it unchanged.
TEST(Quote, SurvivesCommandLineSplitting) {
    // Blanks and tabs would split an unquoted argument, and an empty text would vanish without its
    // quotes.
    const std::vector<std::wstring> texts = {
        L"",
        L" ",
        L"a b",
        L"\"",
        L"\"\"",
        L"\\",
        L"\\\\",
        L"a\\",
        L"a\\\\",
        L"\\\"",
        L"a\\\\\"b",
        L"\\a\\b\\",
        L"tab\there",
        L"new\nline",
        L"x\"\"y",
        L"\u010Ce\u0161tina",
        L"--skip-update-once",
        L"C:\\Program Files\\Drov\\",
    };
    // The program name comes first because CommandLineToArgvW reads the first argument by
    // different rules; the texts therefore start at argv[1].
    std::wstring command_line = L"program.exe";
    for (const std::wstring& text : texts) command_line += L" " + quote(text);
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(command_line.c_str(), &argc);
    ASSERT_NE(argv, nullptr);
    // Stops the test before the loop could index past the end of argv: 18 texts must give 19
    // arguments.
    ASSERT_EQ(static_cast<std::size_t>(argc), texts.size() + 1);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(std::wstring(argv[i + 1]), texts[i]) << "argument " << i;
    }
    // CommandLineToArgvW returns the pointers and strings in one block, so a single LocalFree
    // releases them all.
    LocalFree(argv);
}

struct NumberCase {
    std::wstring text;
    std::uint64_t max;
    // Empty when the text must be refused, which keeps a refusal apart from a valid 0.
    std::optional<std::uint64_t> value;
};

// The limit is tested before each multiplication, so nothing wraps. For 4294967296 with the 32-bit
// limit, the value is 429496729 when the last digit, 6, arrives; (4294967295 - 6) / 10 is
// 429496728, so it is refused. With a last digit of 5 the bound is 429496729 and the number just
// fits.
TEST(ParseDecimal, TakesDigitsOnlyWithinTheLimit) {
    constexpr std::uint64_t u64 = UINT64_MAX;
    constexpr std::uint64_t u32 = UINT32_MAX;
    const NumberCase cases[] = {
        {L"0", u64, 0},
        {L"7", u64, 7},
        {L"000123", u64, 123},
        {L"18446744073709551615", u64, UINT64_MAX},
        {L"18446744073709551616", u64, std::nullopt},
        {L"99999999999999999999", u64, std::nullopt},
        {L"184467440737095516150", u64, std::nullopt},
        {L"4294967295", u32, UINT32_MAX},
        {L"4294967296", u32, std::nullopt},
        {L"42949672950", u32, std::nullopt},
        {L"", u64, std::nullopt},
        {L"+1", u64, std::nullopt},
        {L"-1", u64, std::nullopt},
        {L" 1", u64, std::nullopt},
        {L"1 ", u64, std::nullopt},
        {L"0x10", u64, std::nullopt},
        {L"12a", u64, std::nullopt},
        {L"1.5", u64, std::nullopt},
        {L"\u0661", u64, std::nullopt},  // an Arabic-Indic digit one
        {L"\uFF11", u64, std::nullopt},  // a full-width digit one
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(parse_decimal(c.text, c.max), c.value)
            << "text: [" << testing::PrintToString(c.text) << "] max " << c.max;
    }
}

// The result has no trailing backslash, even for a drive root: C:\Drov.exe gives C:, and the
// launcher appends a file name that begins with a backslash. A bare file name comes back whole,
// not empty.
TEST(FolderOf, CutsAtTheLastBackslash) {
    EXPECT_EQ(folder_of(L"C:\\Games\\Drov\\Drov.exe"), L"C:\\Games\\Drov");
    EXPECT_EQ(folder_of(L"C:\\Drov.exe"), L"C:");
    EXPECT_EQ(folder_of(L"\\\\server\\share\\Drov.exe"), L"\\\\server\\share");
    EXPECT_EQ(folder_of(L"Drov.exe"), L"Drov.exe");
}

struct FolderNameCase {
    std::wstring temp;
    std::uint32_t process_id;
    std::uint64_t tick;
    std::wstring folder;
};

// The function adds no separator, so each temp here ends in its own backslash. The largest process
// id and tick show that both are written out in full, with 10 and 20 digits.
TEST(UpdateFolderName, FollowsTheTemporaryPathDirectly) {
    const FolderNameCase cases[] = {
        {L"C:\\Users\\Ann\\AppData\\Local\\Temp\\", 4242, 1234567,
         L"C:\\Users\\Ann\\AppData\\Local\\Temp\\DrovUpdate-4242-1234567"},
        {L"C:\\Temp\\", 0, 0, L"C:\\Temp\\DrovUpdate-0-0"},
        {L"D:\\", UINT32_MAX, UINT64_MAX, L"D:\\DrovUpdate-4294967295-18446744073709551615"},
        {L"C:\\With Blank\\", 8, 86400000, L"C:\\With Blank\\DrovUpdate-8-86400000"},
    };
    for (const FolderNameCase& c : cases) {
        EXPECT_EQ(update_folder_name(c.temp, c.process_id, c.tick), c.folder);
    }
}

}  // namespace
}  // namespace drov::launcher
