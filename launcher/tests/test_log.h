// Logging shared by the test programs: every program appends its records as UTF-8 lines
// to a file in the folder that DROV_TEST_LOG_DIR names. One record is one write, so
// records of programs running at the same time never interleave.
#pragma once

#include <string>
#include <string_view>
#include <windows.h>

namespace drov::launcher_test {

inline std::string utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size,
                        nullptr, nullptr);
    return result;
}

inline std::wstring widen(std::string_view text) {
    if (text.empty()) return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        size);
    return result;
}

// The variable's value; empty when it is not set.
inline std::wstring environment(const wchar_t* name) {
    std::wstring value(32767, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), 32767);
    value.resize(length < 32767 ? length : 0);
    return value;
}

inline DWORD environment_ms(const wchar_t* name) {
    const std::wstring value = environment(name);
    return value.empty() ? 0 : static_cast<DWORD>(std::wcstoul(value.c_str(), nullptr, 10));
}

inline std::wstring current_folder() {
    std::wstring folder(32767, L'\0');
    folder.resize(GetCurrentDirectoryW(32767, folder.data()));
    return folder;
}

inline std::wstring module_path(HMODULE module) {
    std::wstring path(32767, L'\0');
    path.resize(GetModuleFileNameW(module, path.data(), 32767));
    return path;
}

// Appends `record` (lines, each ending with a line feed) to the log file `name`.
inline void append_log(const wchar_t* name, const std::wstring& record) {
    const std::wstring folder = environment(L"DROV_TEST_LOG_DIR");
    if (folder.empty()) return;
    HANDLE file = CreateFileW((folder + L"\\" + name).c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const std::string bytes = utf8(record);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// When `variable` names a pair of events that the test has created, "<name>.held" and
// "<name>.release": signals the first, then waits for the second, so that the test
// decides when this program goes on. The wait is limited only so that nothing outlives
// a test that has gone; the test's own waits are shorter. True when it was held.
inline bool hold_if_asked(const wchar_t* variable) {
    const std::wstring name = environment(variable);
    if (name.empty()) return false;
    HANDLE held = OpenEventW(EVENT_MODIFY_STATE, FALSE, (name + L".held").c_str());
    HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, (name + L".release").c_str());
    if (held != nullptr) {
        SetEvent(held);
        CloseHandle(held);
    }
    if (release == nullptr) return false;
    WaitForSingleObject(release, 100000);
    CloseHandle(release);
    return true;
}

}  // namespace drov::launcher_test
