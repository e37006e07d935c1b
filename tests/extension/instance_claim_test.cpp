// The installation claim with real named mutexes: one process holds it for all its
// sessions until the library's scene-level teardown, and a second game process is
// refused. The launcher's probe tells whether the claim is held.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <fstream>
#include <string>
#include <windows.h>

#include "extension/host_fixture.h"

namespace drov::test {
namespace {

constexpr wchar_t kInstallationMutex[] = L"Local\\Tarnwick.Drov.Installation";

// As the launcher looks for a running game.
bool installation_held() {
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, kInstallationMutex);
    if (mutex != nullptr) {
        CloseHandle(mutex);
        return true;
    }
    return GetLastError() == ERROR_ACCESS_DENIED;
}

std::string beside_this_program(const std::string& file) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path);
    dir.resize(dir.find_last_of("\\/") + 1);
    dir.append(file);
    return dir;
}

// Another game process: the host command claims twice; its output, one JSON line per
// call.
std::string second_game() {
    const std::string script = beside_this_program("claim_twice.script");
    std::ofstream(script) << "claim_windows_instance\nclaim_windows_instance\n";
    std::string command;
    for (const std::string& part : {beside_this_program("gdhost.exe"), std::string("--library"),
                                    extension_library(), script}) {
        command.append(command.empty() ? "\"" : " \"").append(part).append("\"");
    }

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return "no pipe";
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    CloseHandle(write_end);
    if (!started) {
        CloseHandle(read_end);
        return "not started";
    }
    std::string output;
    char buffer[512];
    DWORD got = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0)
        output.append(buffer, got);
    CloseHandle(read_end);
    // Only to catch a hang.
    WaitForSingleObject(process.hProcess, 60000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return output;
}

const char* kRefusedTwice =
    "{\"call\":\"claim_windows_instance\",\"result\":false}\n"
    "{\"call\":\"claim_windows_instance\",\"result\":false}\n";
const char* kClaimedTwice =
    "{\"call\":\"claim_windows_instance\",\"result\":true}\n"
    "{\"call\":\"claim_windows_instance\",\"result\":true}\n";

std::string without_carriage_returns(std::string s) {
    std::string out;
    for (char c : s) {
        if (c != '\r') out += c;
    }
    return out;
}

class InstanceClaim : public HostTest {};

TEST_F(InstanceClaim, OneProcessHoldsItUntilTheSceneLevelTeardown) {
    ASSERT_FALSE(installation_held());
    start({}, extension_library(), true);
    const gdhost::ObjectId a = session();
    const gdhost::ObjectId b = session();
    EXPECT_FALSE(installation_held());
    EXPECT_EQ(call(a, "claim_windows_instance"), B(true));
    EXPECT_TRUE(installation_held());

    // Later claims of either session hold no second mutex.
    DWORD handles_before = 0;
    ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &handles_before));
    EXPECT_EQ(call(b, "claim_windows_instance"), B(true));
    EXPECT_EQ(call(a, "claim_windows_instance", {}, CallPath::ptrcall), B(true));
    DWORD handles_after = 0;
    ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &handles_after));
    EXPECT_EQ(handles_after, handles_before);

    // A second game is refused, now and on a retry, and holds nothing afterwards.
    EXPECT_EQ(without_carriage_returns(second_game()), kRefusedTwice);
    EXPECT_TRUE(installation_held());

    // The sessions go, the claim stays; the editor level's teardown keeps it too.
    engine->release(a);
    engine->release(b);
    objects.clear();
    EXPECT_TRUE(installation_held());
    engine->deinitialize_levels_above(gdx::level_scene);
    EXPECT_TRUE(installation_held());
    engine->deinitialize_levels_above(gdx::level_servers);
    EXPECT_FALSE(installation_held());
    finish();

    // With the claim released another game takes it.
    EXPECT_EQ(without_carriage_returns(second_game()), kClaimedTwice);
    EXPECT_FALSE(installation_held());
}

TEST_F(InstanceClaim, NoClaimWithoutAsking) {
    start();
    const gdhost::ObjectId s = session();
    call(s, "start_level", {I(1), I(1), I(0), B(false)});
    EXPECT_FALSE(installation_held());
    EXPECT_EQ(without_carriage_returns(second_game()), kClaimedTwice);
}

}  // namespace
}  // namespace drov::test
