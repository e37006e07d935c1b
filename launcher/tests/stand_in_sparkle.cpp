// A stand-in for WinSparkle.dll with the 16 entry points the update worker uses. It logs
// every call with its arguments to sparkle.log and plays one update check, chosen by
// environment variables, from a thread of its own:
//   DROV_SPARKLE_OUTCOME   none | error | silent | dismiss | shutdown | install
//                          (the last three report an update found first)
//   DROV_SPARKLE_DELAY_MS        wait before the first callback
//   DROV_SPARKLE_HOLD            after the found callback has returned, wait until the
//                                test releases the check (events, see test_log.h)
//   DROV_SPARKLE_AFTER_FOUND_MS  wait after the found callback has returned (and the hold)
//   DROV_SPARKLE_INSTALLER       the installer that `install` hands over
//   DROV_SPARKLE_REFUSE_KEY=1    refuse the public key
// Built once more without win_sparkle_cleanup, as a library that lacks an export.
#include <cstdint>
#include <cwchar>
#include <initializer_list>
#include <string>
#include <windows.h>

#include "test_log.h"

namespace {

using namespace drov::launcher_test;

using Callback = void(__cdecl*)();
using CanShutdownCallback = int(__cdecl*)();
using RunInstallerCallback = int(__cdecl*)(const wchar_t*);

// The setters below store these pointers without a lock, and the check thread reads each one when
// it gets to that callback, so register them before starting the check. A pointer that is still
// null is logged as called and returned, but nothing runs.
Callback error_callback = nullptr;
Callback did_find_update_callback = nullptr;
Callback did_not_find_update_callback = nullptr;
Callback update_dismissed_callback = nullptr;
CanShutdownCallback can_shutdown_callback = nullptr;
Callback shutdown_request_callback = nullptr;
RunInstallerCallback user_run_installer_callback = nullptr;
// Null while there is no check to wait for. win_sparkle_check_update_without_ui sets it;
// win_sparkle_cleanup waits on it, closes it and resets it.
HANDLE check_thread = nullptr;

// Joins the fields with tabs and hands the line over in one append_log call, so records from the
// check thread and from the caller's thread stay whole. {"callback", "error"} becomes "callback",
// a tab, "error" and a line feed.
void log(std::initializer_list<std::wstring> fields) {
    std::wstring line;
    for (const std::wstring& field : fields) {
        // Tests the line, not the position: an empty later field still gets its tab, so an unset
        // installer shows as a trailing empty column.
        if (!line.empty()) line += L'\t';
        line += field;
    }
    append_log(L"sparkle.log", line + L"\n");
}

// Null has to be caught before the conversion, since a string cannot be built from a null pointer.
// It is logged as "(null)", which keeps it distinct from an empty argument.
std::wstring text(const char* narrow) { return narrow == nullptr ? L"(null)" : widen(narrow); }
std::wstring text(const wchar_t* wide) { return wide == nullptr ? L"(null)" : wide; }

// Gives the address in lower-case hex without a prefix; a null callback becomes "0". A 64-bit
// address takes at most 16 digits, so the buffer has room to spare.
template <class Function>
std::wstring pointer(Function function) {
    wchar_t buffer[32];
    std::swprintf(buffer, 32, L"%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(function)));
    return buffer;
}

// The record before and the one after bracket the callback: a "callback" line with no matching
// "returned" line means that it has not come back.
void call(const wchar_t* name, Callback callback) {
    log({L"callback", name});
    if (callback != nullptr) callback();
    log({L"returned", name});
}

int call(const wchar_t* name, CanShutdownCallback callback) {
    log({L"callback", name});
    // A missing callback counts as 0, which shut_down_for_installer takes as a refusal.
    const int result = callback != nullptr ? callback() : 0;
    log({L"returned", name, std::to_wstring(result)});
    return result;
}

int call(const wchar_t* name, RunInstallerCallback callback, const std::wstring& installer) {
    log({L"callback", name, installer});
    // The path belongs to the caller's string and is gone soon after the call, so a callback that
    // needs it later has to copy it.
    const int result = callback != nullptr ? callback(installer.c_str()) : 0;
    log({L"returned", name, std::to_wstring(result)});
    return result;
}

// Asks first and requests the shutdown only on a non-zero answer. After a 0 the check ends with no
// further callback.
void shut_down_for_installer() {
    if (call(L"can_shutdown", can_shutdown_callback) != 0) {
        call(L"shutdown_request", shutdown_request_callback);
    }
}

// Runs on its own thread, so the callbacks arrive there and not on the thread that started the
// check. An outcome that matches no branch, such as `silent` or an unset variable, ends the thread
// without a callback.
DWORD WINAPI check(void*) {
    Sleep(environment_ms(L"DROV_SPARKLE_DELAY_MS"));
    const std::wstring outcome = environment(L"DROV_SPARKLE_OUTCOME");
    if (outcome == L"none") {
        call(L"did_not_find_update", did_not_find_update_callback);
    } else if (outcome == L"error") {
        call(L"error", error_callback);
    } else if (outcome == L"dismiss" || outcome == L"shutdown" || outcome == L"install") {
        call(L"did_find_update", did_find_update_callback);
        // The two waits add up: with a hold and 200 ms set, the next callback comes 200 ms after
        // the release.
        hold_if_asked(L"DROV_SPARKLE_HOLD");
        Sleep(environment_ms(L"DROV_SPARKLE_AFTER_FOUND_MS"));
        if (outcome == L"dismiss") {
            call(L"update_dismissed", update_dismissed_callback);
        } else if (outcome == L"shutdown") {
            shut_down_for_installer();
        } else if (call(L"user_run_installer", user_run_installer_callback,
                        environment(L"DROV_SPARKLE_INSTALLER")) == 1) {
            // Reached only when the installer callback returned exactly 1; the shutdown questions
            // then follow as for `shutdown`.
            shut_down_for_installer();
        } else {
            // Any other result ends in the error callback, including the 0 that stands for a
            // missing installer callback.
            call(L"error", error_callback);
        }
    }
    return 0;
}

}  // namespace

extern "C" {

// The key is logged but not examined: the result is 1 unless the variable is exactly "1". A
// refusal does not stop a later check from running.
__declspec(dllexport) int __cdecl win_sparkle_set_eddsa_public_key(const char* key) {
    log({L"win_sparkle_set_eddsa_public_key", text(key)});
    return environment(L"DROV_SPARKLE_REFUSE_KEY") == L"1" ? 0 : 1;
}

__declspec(dllexport) void __cdecl win_sparkle_set_app_details(const wchar_t* company,
                                                               const wchar_t* application,
                                                               const wchar_t* version) {
    log({L"win_sparkle_set_app_details", text(company), text(application), text(version)});
}

__declspec(dllexport) void __cdecl win_sparkle_set_app_build_version(const wchar_t* build) {
    log({L"win_sparkle_set_app_build_version", text(build)});
}

__declspec(dllexport) void __cdecl win_sparkle_set_appcast_url(const char* url) {
    log({L"win_sparkle_set_appcast_url", text(url)});
}

__declspec(dllexport) void __cdecl win_sparkle_set_automatic_check_for_updates(int state) {
    log({L"win_sparkle_set_automatic_check_for_updates", std::to_wstring(state)});
}

__declspec(dllexport) void __cdecl win_sparkle_set_registry_path(const char* path) {
    log({L"win_sparkle_set_registry_path", text(path)});
}

__declspec(dllexport) void __cdecl win_sparkle_set_error_callback(Callback callback) {
    error_callback = callback;
    log({L"win_sparkle_set_error_callback", pointer(callback)});
}

__declspec(dllexport) void __cdecl win_sparkle_set_did_find_update_callback(Callback callback) {
    did_find_update_callback = callback;
    log({L"win_sparkle_set_did_find_update_callback", pointer(callback)});
}

__declspec(dllexport) void __cdecl win_sparkle_set_did_not_find_update_callback(Callback callback) {
    did_not_find_update_callback = callback;
    log({L"win_sparkle_set_did_not_find_update_callback", pointer(callback)});
}

__declspec(dllexport) void __cdecl win_sparkle_set_update_dismissed_callback(Callback callback) {
    update_dismissed_callback = callback;
    log({L"win_sparkle_set_update_dismissed_callback", pointer(callback)});
}

__declspec(dllexport) void __cdecl win_sparkle_set_can_shutdown_callback(
    CanShutdownCallback callback) {
    can_shutdown_callback = callback;
    log({L"win_sparkle_set_can_shutdown_callback", pointer(callback)});
}

__declspec(dllexport) void __cdecl win_sparkle_set_shutdown_request_callback(Callback callback) {
    shutdown_request_callback = callback;
    log({L"win_sparkle_set_shutdown_request_callback", pointer(callback)});
}

__declspec(dllexport) void __cdecl win_sparkle_set_user_run_installer_callback(
    RunInstallerCallback callback) {
    user_run_installer_callback = callback;
    log({L"win_sparkle_set_user_run_installer_callback", pointer(callback)});
}

// Returns without waiting for the outcome. There is room for one thread handle, so start one check
// per cleanup.
__declspec(dllexport) void __cdecl win_sparkle_check_update_without_ui() {
    log({L"win_sparkle_check_update_without_ui"});
    check_thread = CreateThread(nullptr, 0, check, nullptr, 0, nullptr);
}

__declspec(dllexport) void __cdecl win_sparkle_init() { log({L"win_sparkle_init"}); }

#ifndef DROV_STAND_IN_WITHOUT_CLEANUP
// Waits up to 10 seconds for the check to finish. Do not call it from a callback: the check thread
// would be waiting for itself until the limit runs out.
__declspec(dllexport) void __cdecl win_sparkle_cleanup() {
    log({L"win_sparkle_cleanup"});
    if (check_thread != nullptr) {
        WaitForSingleObject(check_thread, 10000);
        CloseHandle(check_thread);
        // Makes a second cleanup log its call and do nothing else.
        check_thread = nullptr;
    }
}
#endif

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void* reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Records which copy of the library was loaded, by what command line and in which folder.
        // Thread notifications, which the check thread also causes, match neither branch and leave
        // no record.
        log({L"load", module_path(module), GetCommandLineW(), current_folder()});
    } else if (reason == DLL_PROCESS_DETACH) {
        // No `reserved` means FreeLibrary; otherwise the process is ending.
        log({L"unload", reserved == nullptr ? L"free" : L"exit"});
    }
    return TRUE;
}

}  // extern "C"
