// Entry point of Drov.exe: the same program is the launcher and, started from its
// temporary copy with "--update-worker", the update worker.
#include <windows.h>
// windows.h first: the Windows headers below build on it.
#include <shellapi.h>
#include <string_view>

#include "launcher.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    constexpr std::wstring_view worker_switch = L"--update-worker";
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr) return drov::launcher::exit_failure;
    if (argc >= 2 && argv[1] == worker_switch) return drov::launcher::worker_mode(argc, argv);
    return drov::launcher::launcher_mode(argc, argv);
}
