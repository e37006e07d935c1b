// Launcher side of the update check: runs the worker from a temporary copy of this
// program, so that WinSparkle and an installer it starts never hold the installed files.
#include <cstdint>
#include <string>

#include "command_line.h"
#include "launcher.h"

namespace drov::launcher {

namespace {

std::wstring handle_text(HANDLE handle) {
    return std::to_wstring(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle)));
}

// CopyFileW gives a copy the attributes of its source, and a read-only file cannot be
// deleted: a read-only install would leave its copies, and so the folder, behind.
void remove_copy(const std::wstring& copy) {
    SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(copy.c_str());
}

// Copies the program and WinSparkle into `folder`, runs the worker there and gives its
// exit code; 0 when any step before the worker's start fails.
DWORD run_worker(const std::wstring& program, const std::wstring& program_copy,
                 const std::wstring& sparkle_copy) {
    if (!CopyFileW(program.c_str(), program_copy.c_str(), TRUE)) return 0;
    if (!CopyFileW((install_dir + L"\\WinSparkle.dll").c_str(), sparkle_copy.c_str(), TRUE)) {
        return 0;
    }

    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof inheritable;
    inheritable.lpSecurityDescriptor = nullptr;
    inheritable.bInheritHandle = TRUE;
    HANDLE found = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
    HANDLE acknowledged = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
    if (found == nullptr || acknowledged == nullptr) {
        if (found != nullptr) CloseHandle(found);
        if (acknowledged != nullptr) CloseHandle(acknowledged);
        return 0;
    }

    // Inherited handles keep their values, so the worker can use these numbers as they are.
    const std::wstring arguments =
        L"--update-worker " + handle_text(found) + L" " + handle_text(acknowledged) + L" " +
        std::to_wstring(GetCurrentProcessId()) + L" " + quote(install_dir);
    PROCESS_INFORMATION worker{};
    if (!spawn(program_copy, arguments, worker)) {
        CloseHandle(found);
        CloseHandle(acknowledged);
        return 0;
    }

    const HANDLE waited[] = {worker.hProcess, found};
    switch (WaitForMultipleObjects(2, waited, FALSE, handshake_ms)) {
        case WAIT_OBJECT_0: break;
        case WAIT_OBJECT_0 + 1:
            // WinSparkle has an update and may now ask the user; that takes as long as it takes.
            SetEvent(acknowledged);
            WaitForSingleObject(worker.hProcess, INFINITE);
            break;
        default:
            TerminateProcess(worker.hProcess, 0);
            WaitForSingleObject(worker.hProcess, INFINITE);
            break;
    }

    DWORD exit_code = 0;
    if (!GetExitCodeProcess(worker.hProcess, &exit_code)) exit_code = 0;
    CloseHandle(worker.hThread);
    CloseHandle(worker.hProcess);
    CloseHandle(found);
    CloseHandle(acknowledged);
    return exit_code;
}

}  // namespace

bool check_updates_in(const std::wstring& program, const std::wstring& folder) {
    // An existing folder of this name is someone else's: leave it alone.
    if (!CreateDirectoryW(folder.c_str(), nullptr)) return false;

    const std::wstring program_copy = folder + L"\\Drov.exe";
    const std::wstring sparkle_copy = folder + L"\\WinSparkle.dll";
    const bool installer_took_over = run_worker(program, program_copy, sparkle_copy) ==
                                     static_cast<DWORD>(exit_installer_took_over);

    remove_copy(program_copy);
    remove_copy(sparkle_copy);
    RemoveDirectoryW(folder.c_str());
    return installer_took_over;
}

bool check_updates(const std::wstring& program) {
    std::wstring temp(path_buffer_chars, L'\0');
    const DWORD length = GetTempPathW(path_buffer_chars, temp.data());
    // A longer path does not fit: the call then gives the size it would need.
    if (length == 0 || length >= path_buffer_chars) return false;
    temp.resize(length);
    return check_updates_in(program,
                            update_folder_name(temp, GetCurrentProcessId(), GetTickCount64()));
}

}  // namespace drov::launcher
