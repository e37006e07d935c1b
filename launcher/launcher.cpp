#include "launcher.h"

#include <string_view>
#include <windows.h>

#include "command_line.h"

namespace drov::launcher {

std::wstring install_dir;

namespace {

constexpr wchar_t launcher_mutex_name[] = L"Local\\Tarnwick.Drov.Launcher";
constexpr wchar_t installation_mutex_name[] = L"Local\\Tarnwick.Drov.Installation";
constexpr std::wstring_view skip_update_switch = L"--skip-update-once";
constexpr wchar_t game_file[] = L"\\DrovGame.exe";
constexpr wchar_t start_error_text[] = L"Drov could not start. Please reinstall the game.";
constexpr wchar_t start_error_caption[] = L"Drov";

// The running game holds the installation mutex. A game started elevated gives its
// mutex a security descriptor this unelevated launcher may not open: access denied
// still means that the mutex, and so the game, is there.
bool game_running() {
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, installation_mutex_name);
    if (mutex != nullptr) {
        CloseHandle(mutex);
        return true;
    }
    return GetLastError() == ERROR_ACCESS_DENIED;
}

}  // namespace

int launcher_mode(int argc, wchar_t** argv) {
    const std::optional<std::wstring> program = program_path();
    if (!program) {
        LocalFree(argv);
        return exit_failure;
    }
    install_dir = folder_of(*program);

    bool skip_update = false;
    std::wstring arguments;
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == skip_update_switch) {
            skip_update = true;
            continue;
        }
        arguments += quote(argv[i]);
        arguments += L' ';
    }
    LocalFree(argv);

    HANDLE launcher_mutex = CreateMutexW(nullptr, FALSE, launcher_mutex_name);
    if (launcher_mutex == nullptr) return exit_ok;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(launcher_mutex);
        return exit_ok;
    }

    if (game_running() || (!skip_update && check_updates(*program))) {
        CloseHandle(launcher_mutex);
        return exit_ok;
    }

    PROCESS_INFORMATION game{};
    if (!spawn(install_dir + game_file, arguments, game)) {
        MessageBoxW(nullptr, start_error_text, start_error_caption, MB_OK | MB_ICONERROR);
        CloseHandle(launcher_mutex);
        return exit_failure;
    }
    CloseHandle(game.hThread);
    CloseHandle(game.hProcess);
    CloseHandle(launcher_mutex);
    return exit_ok;
}

std::optional<std::wstring> program_path() {
    std::wstring path(path_buffer_chars, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), path_buffer_chars);
    // A path that fills the buffer has been cut short.
    if (length == 0 || length >= path_buffer_chars) return std::nullopt;
    path.resize(length);
    return path;
}

bool spawn(const std::wstring& application, const std::wstring& arguments,
           PROCESS_INFORMATION& process) {
    // CreateProcessW may write into the command line it is given.
    std::wstring command_line = quote(application) + L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    return CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0,
                          nullptr, install_dir.c_str(), &startup, &process) != FALSE;
}

}  // namespace drov::launcher
