// Stands in for the game (DrovGame.exe) and for an update installer: records how it was
// started in <own name>.log, stays until the test releases it when DROV_FAKE_HOLD names
// a pair of events (then records "left"), and ends.
#include <windows.h>
// windows.h first: the Windows headers below build on it.
#include <shellapi.h>
#include <string>

#include "test_log.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace drov::launcher_test;
    std::wstring name = module_path(nullptr);
    name = name.substr(name.rfind(L'\\') + 1);
    name = name.substr(0, name.rfind(L'.')) + L".log";

    std::wstring record = L"start\ncommand_line\t" + std::wstring(GetCommandLineW()) +
                          L"\ncurrent_folder\t" + current_folder() + L"\n";
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (int i = 1; argv != nullptr && i < argc; ++i)
        record += L"arg\t" + std::wstring(argv[i]) + L"\n";
    LocalFree(argv);
    record += L"end\n";
    append_log(name.c_str(), record);

    if (hold_if_asked(L"DROV_FAKE_HOLD")) append_log(name.c_str(), L"left\n");
    return 0;
}
