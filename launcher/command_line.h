// Command-line and path text shared by launcher mode and worker mode. Free of Windows
// calls so that it can be tested on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace drov::launcher {

// The text as one command-line argument in double quotes, escaped so that
// CommandLineToArgvW gives it back unchanged.
std::wstring quote(std::wstring_view text);

// A decimal number of digits only: no blank, sign or prefix. Empty text, any other
// character and a value above `max` give nothing.
std::optional<std::uint64_t> parse_decimal(std::wstring_view text, std::uint64_t max);

// The path up to, not including, its last backslash; the whole path when it has none.
std::wstring folder_of(std::wstring_view path);

// The update check's temporary folder: `temp` (which ends in a backslash, as the system
// gives it) directly followed by "DrovUpdate-", the launcher's process id, "-" and the
// tick count, both in decimal.
std::wstring update_folder_name(std::wstring_view temp, std::uint32_t process_id,
                                std::uint64_t tick);

}  // namespace drov::launcher
