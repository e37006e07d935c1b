#include "command_line.h"

namespace drov::launcher {

std::wstring quote(std::wstring_view text) {
    std::wstring result;
    result.reserve(text.size() + 2);
    result += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : text) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only when a double quote follows them: then each is doubled
        // and one more escapes the quote itself.
        result.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        result += c;
        backslashes = 0;
    }
    // The closing quote follows the trailing run, so that run is doubled too.
    result.append(2 * backslashes, L'\\');
    result += L'"';
    return result;
}

std::optional<std::uint64_t> parse_decimal(std::wstring_view text, std::uint64_t max) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - L'0');
        if (digit > max || value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::wstring folder_of(std::wstring_view path) {
    const std::size_t last = path.rfind(L'\\');
    return std::wstring(last == std::wstring_view::npos ? path : path.substr(0, last));
}

std::wstring update_folder_name(std::wstring_view temp, std::uint32_t process_id,
                                std::uint64_t tick) {
    std::wstring folder(temp);
    folder += L"DrovUpdate-";
    folder += std::to_wstring(process_id);
    folder += L'-';
    folder += std::to_wstring(tick);
    return folder;
}

}  // namespace drov::launcher
