// Worker mode: the temporary copy of the launcher loads WinSparkle, lets it check the
// update feed and reports back to the launcher through the two inherited events and its
// exit code.
#include <windows.h>
// windows.h first: the Windows headers below build on it.
#include <atomic>
#include <cstdint>
#include <shellapi.h>
#include <string>

#include "command_line.h"
#include "launcher.h"
#include "version.h"

#if !defined(DROV_UPDATE_HOST) || !defined(DROV_UPDATE_EDDSA_PUBLIC_KEY)
#error "DROV_UPDATE_HOST and DROV_UPDATE_EDDSA_PUBLIC_KEY come from the build settings"
#endif

#define DROV_WIDE_TEXT_(text) L##text
#define DROV_WIDE_TEXT(text) DROV_WIDE_TEXT_(text)

namespace drov::launcher {

namespace {

constexpr char update_public_key[] = DROV_UPDATE_EDDSA_PUBLIC_KEY;
constexpr char appcast_url[] = "https://" DROV_UPDATE_HOST "/drov/win-download/appcast.xml";
constexpr char registry_path[] = "Software\\Tarnwick\\Drov\\WinSparkle";
constexpr wchar_t company_name[] = L"Tarnwick";
constexpr wchar_t application_name[] = L"Drov";
constexpr wchar_t application_version[] = DROV_WIDE_TEXT(DROV_VERSION_TEXT);
constexpr wchar_t build_version[] = DROV_WIDE_TEXT(DROV_BUILD_TEXT);

// Set up from the command line before WinSparkle starts; the callbacks read them.
HANDLE found_event = nullptr;
HANDLE acknowledged_event = nullptr;
DWORD launcher_pid = 0;

// Written by the callbacks on WinSparkle's threads, read by the main thread's wait loop.
// `installed` is always set before `finished`.
std::atomic<std::uint8_t> finished{0};
std::atomic<std::uint8_t> installed{0};

using Callback = void(__cdecl*)();
using CanShutdownCallback = int(__cdecl*)();
using RunInstallerCallback = int(__cdecl*)(const wchar_t*);

struct WinSparkle {
    int(__cdecl* set_eddsa_public_key)(const char*);
    void(__cdecl* set_app_details)(const wchar_t*, const wchar_t*, const wchar_t*);
    void(__cdecl* set_app_build_version)(const wchar_t*);
    void(__cdecl* set_appcast_url)(const char*);
    void(__cdecl* set_automatic_check_for_updates)(int);
    void(__cdecl* set_registry_path)(const char*);
    void(__cdecl* set_error_callback)(Callback);
    void(__cdecl* set_did_find_update_callback)(Callback);
    void(__cdecl* set_did_not_find_update_callback)(Callback);
    void(__cdecl* set_update_dismissed_callback)(Callback);
    void(__cdecl* set_can_shutdown_callback)(CanShutdownCallback);
    void(__cdecl* set_shutdown_request_callback)(Callback);
    void(__cdecl* set_user_run_installer_callback)(RunInstallerCallback);
    void(__cdecl* check_update_without_ui)();
    void(__cdecl* init)();
    void(__cdecl* cleanup)();
};

template <class Function>
bool look_up(HMODULE library, const char* name, Function& function) {
    const FARPROC address = GetProcAddress(library, name);
    if (address == nullptr) return false;
    // Through void(*)(), the one function pointer type that converts to any other quietly.
    function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
    return true;
}

bool look_up_all(HMODULE library, WinSparkle& api) {
    return look_up(library, "win_sparkle_set_eddsa_public_key", api.set_eddsa_public_key) &&
           look_up(library, "win_sparkle_set_app_details", api.set_app_details) &&
           look_up(library, "win_sparkle_set_app_build_version", api.set_app_build_version) &&
           look_up(library, "win_sparkle_set_appcast_url", api.set_appcast_url) &&
           look_up(library, "win_sparkle_set_automatic_check_for_updates",
                   api.set_automatic_check_for_updates) &&
           look_up(library, "win_sparkle_set_registry_path", api.set_registry_path) &&
           look_up(library, "win_sparkle_set_error_callback", api.set_error_callback) &&
           look_up(library, "win_sparkle_set_did_find_update_callback",
                   api.set_did_find_update_callback) &&
           look_up(library, "win_sparkle_set_did_not_find_update_callback",
                   api.set_did_not_find_update_callback) &&
           look_up(library, "win_sparkle_set_update_dismissed_callback",
                   api.set_update_dismissed_callback) &&
           look_up(library, "win_sparkle_set_can_shutdown_callback",
                   api.set_can_shutdown_callback) &&
           look_up(library, "win_sparkle_set_shutdown_request_callback",
                   api.set_shutdown_request_callback) &&
           look_up(library, "win_sparkle_set_user_run_installer_callback",
                   api.set_user_run_installer_callback) &&
           look_up(library, "win_sparkle_check_update_without_ui", api.check_update_without_ui) &&
           look_up(library, "win_sparkle_init", api.init) &&
           look_up(library, "win_sparkle_cleanup", api.cleanup);
}

void __cdecl done() { finished.exchange(1); }

void __cdecl found() {
    SetEvent(found_event);
    if (WaitForSingleObject(acknowledged_event, handshake_ms) != WAIT_OBJECT_0) {
        // The launcher has given up on this worker. End at once, without the DLL detach
        // code that ExitProcess would run while WinSparkle's threads are still busy.
        TerminateProcess(GetCurrentProcess(), exit_ok);
    }
}

int __cdecl can_shutdown() { return 1; }

void __cdecl shutdown_requested() {
    installed.exchange(1);
    finished.exchange(1);
}

int __cdecl run_installer(const wchar_t* installer) {
    // The install folder goes last and unquoted: the installer takes the rest of its
    // command line after /D= as the folder.
    const std::wstring parameters =
        L"/UPDATE /WAITPID=" + std::to_wstring(launcher_pid) + L" /D=" + install_dir;
    SHELLEXECUTEINFOW execution{};
    execution.cbSize = sizeof execution;
    execution.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    execution.hwnd = nullptr;
    execution.lpVerb = nullptr;
    execution.lpFile = installer;
    execution.lpParameters = parameters.c_str();
    execution.lpDirectory = install_dir.c_str();
    execution.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&execution)) return -1;
    if (execution.hProcess != nullptr) CloseHandle(execution.hProcess);
    installed.exchange(1);
    return 1;
}

HANDLE handle_from(std::uint64_t value) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
}

}  // namespace

int worker_mode(int argc, wchar_t** argv) {
    if (argc != 6) {
        LocalFree(argv);
        return exit_failure;
    }
    const auto found_value = parse_decimal(argv[2], UINT64_MAX);
    const auto acknowledged_value = parse_decimal(argv[3], UINT64_MAX);
    const auto pid_value = parse_decimal(argv[4], UINT32_MAX);
    install_dir = argv[5];
    LocalFree(argv);

    if (!found_value || !acknowledged_value || !pid_value || *found_value == 0 ||
        *acknowledged_value == 0 || *pid_value == 0) {
        return exit_failure;
    }
    // The folder reaches the installer unquoted, so it must not end or split that line.
    if (install_dir.find_first_of(L"\"\r\n") != std::wstring::npos) return exit_failure;
    found_event = handle_from(*found_value);
    acknowledged_event = handle_from(*acknowledged_value);
    launcher_pid = static_cast<DWORD>(*pid_value);

    const std::optional<std::wstring> program = program_path();
    if (!program) return exit_ok;
    // Only the copy next to this program, never one found along the search path.
    HMODULE library =
        LoadLibraryExW((folder_of(*program) + L"\\WinSparkle.dll").c_str(), nullptr,
                       LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr) return exit_ok;

    WinSparkle api{};
    if (!look_up_all(library, api) || api.set_eddsa_public_key(update_public_key) == 0) {
        FreeLibrary(library);
        return exit_ok;
    }
    api.set_app_details(company_name, application_name, application_version);
    api.set_app_build_version(build_version);
    api.set_appcast_url(appcast_url);
    api.set_registry_path(registry_path);
    api.set_automatic_check_for_updates(0);
    api.set_error_callback(done);
    api.set_did_find_update_callback(found);
    api.set_did_not_find_update_callback(done);
    api.set_update_dismissed_callback(done);
    api.set_can_shutdown_callback(can_shutdown);
    api.set_shutdown_request_callback(shutdown_requested);
    api.set_user_run_installer_callback(run_installer);

    api.init();
    api.check_update_without_ui();
    while (finished.load() == 0) Sleep(25);

    api.cleanup();
    FreeLibrary(library);
    return installed.load() != 0 ? exit_installer_took_over : exit_ok;
}

}  // namespace drov::launcher
