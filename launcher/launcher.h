// The launcher program Drov: launcher mode starts the game, worker mode (the same
// program started from a temporary copy) drives WinSparkle for the update check.
#pragma once

#include <optional>
#include <string>
#include <windows.h>

namespace drov::launcher {

inline constexpr int exit_ok = 0;
inline constexpr int exit_failure = 1;
inline constexpr int exit_installer_took_over = 10;

// The launcher gives the worker this long to finish or to report an update, and the
// worker's found callback gives the launcher as long to acknowledge it.
inline constexpr DWORD handshake_ms = 3000;

// Wide characters for the program and temporary paths: the longest path Windows has.
inline constexpr DWORD path_buffer_chars = 32768;

// The folder of the running launcher; in worker mode, the folder the launcher named.
extern std::wstring install_dir;

// The full path of the running program; nothing when it cannot be read whole.
std::optional<std::wstring> program_path();

// Starts `application` with the command line quote(application), a blank and
// `arguments`, inheriting the inheritable handles, in install_dir. The caller closes the
// handles in `process`.
bool spawn(const std::wstring& application, const std::wstring& arguments,
           PROCESS_INFORMATION& process);

// Runs the update worker from a temporary copy; true only when an update installer has
// taken over and the game must not start.
bool check_updates(const std::wstring& program);

// The update check in `folder`, a new folder that it creates, fills with the copies and
// removes again. When the folder cannot be created (also when it exists already) the
// check is skipped: false, and the folder is not touched.
bool check_updates_in(const std::wstring& program, const std::wstring& folder);

// Launcher mode; takes over the argument list (frees it) and gives the exit code.
int launcher_mode(int argc, wchar_t** argv);

// Worker mode; takes over the argument list (frees it) and gives the exit code.
int worker_mode(int argc, wchar_t** argv);

}  // namespace drov::launcher
