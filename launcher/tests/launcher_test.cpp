// Drives Drov.exe under test: each test builds an install folder of its own with the
// launcher, the fake game and (where the test wants one) the stand-in WinSparkle.dll,
// points TMP at a folder of its own, runs the launcher or the worker and reads what the
// test programs logged. Every program a test starts runs inside one job object, so the
// test can wait for the detached game and installer and end whatever a failure left.
// The tests assert the order of what happened and its outcome; their time limits only
// catch a program that hangs. Where a test program must wait for something, it waits
// for the test's word (a hold), not for a time.
#include <windows.h>
// windows.h first: the Windows headers below build on it.
#include <gtest/gtest.h>

#include <chrono>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sddl.h>
#include <string>
#include <vector>

#include "command_line.h"
#include "launcher.h"
#include "test_log.h"

namespace drov::launcher_test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The second macro exists so that its argument is expanded before the L is pasted on. Pasting
// directly would turn DROV_UPDATE_HOST into the unknown name LDROV_UPDATE_HOST instead of a wide
// string.
#define DROV_WIDE_TEXT_(text) L##text
#define DROV_WIDE_TEXT(text) DROV_WIDE_TEXT_(text)

// Both values reach the test as narrow string literals in build macros. They must stay plain
// literals, since the L is pasted onto the first token of whatever the macro expands to.
constexpr wchar_t update_host[] = DROV_WIDE_TEXT(DROV_UPDATE_HOST);
constexpr wchar_t update_public_key[] = DROV_WIDE_TEXT(DROV_UPDATE_EDDSA_PUBLIC_KEY);
constexpr wchar_t installation_mutex_name[] = L"Local\\Tarnwick.Drov.Installation";

// SetUp removes each of these before a test. The test programs inherit this process's environment,
// so a value set by one test would otherwise steer the programs of the next test in the same run.
// A new control variable belongs in this list as well.
const wchar_t* const stand_in_variables[] = {
    L"DROV_SPARKLE_OUTCOME", L"DROV_SPARKLE_DELAY_MS",  L"DROV_SPARKLE_AFTER_FOUND_MS",
    L"DROV_SPARKLE_HOLD",    L"DROV_SPARKLE_INSTALLER", L"DROV_SPARKLE_REFUSE_KEY",
    L"DROV_FAKE_HOLD"};

// The launcher gives the worker this long before it ends it (and the worker the launcher
// as long to acknowledge an update); a wait for it may come back a clock tick early.
constexpr double handshake_seconds = 2.9;

// What a launcher's exit code tells, for a failure message. The launcher ends with 1
// only when it started nothing: it could not start the game (and showed its error box),
// or could not read its command line or its own path.
std::string launcher_exit(DWORD code) {
    switch (code) {
        case 0: return "exit code 0";
        case 1:
            return "exit code 1: the launcher could not start the game (its error box), or "
                   "could not read its command line or own path; where wine could not start a "
                   "program, its err: line above says why";
        // 99 is the code that finish() gives TerminateProcess after its time limit, so it comes
        // from the test and not from the launcher.
        case 99: return "exit code 99: the test ended a launcher that did not end in time";
        default: return "exit code " + std::to_string(code) + ": not one of the launcher's own";
    }
}

fs::path test_programs() { return fs::path(module_path(nullptr)).parent_path(); }
fs::path launcher_program() { return test_programs().parent_path() / L"Drov.exe"; }

std::wstring read_text(const fs::path& file) {
    // A missing file is not an error here: the stream yields nothing and the result is an empty
    // string. The tests rely on this, because a log that was never written is how they see that a
    // program did not run. Binary mode keeps the bytes as they were logged.
    std::ifstream stream(file, std::ios::binary);
    return widen(std::string(std::istreambuf_iterator<char>(stream), {}));
}

// Cuts the text at each separator and keeps empty parts, so a field keeps its position: "a", tab,
// tab, "b" gives three parts. There is always at least one part, even for empty text.
std::vector<std::wstring> split(const std::wstring& text, wchar_t separator) {
    std::vector<std::wstring> parts;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        // For the last part, find gives npos and the minimum turns that into the end of the text.
        // The next begin then lies one past the size and ends the loop. With "a\n" the parts are
        // "a" and an empty one.
        const std::size_t end = std::min(text.find(separator, begin), text.size());
        parts.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return parts;
}

using Line = std::vector<std::wstring>;

std::vector<Line> read_lines(const fs::path& file) {
    std::vector<Line> lines;
    for (const std::wstring& line : split(read_text(file), L'\n')) {
        // Dropping empty lines removes the part after the final line break. As split never returns
        // an empty vector, each line kept has a field 0, which the functions below read without
        // checking.
        if (!line.empty()) lines.push_back(split(line, L'\t'));
    }
    return lines;
}

// One start of the fake game or the fake installer.
struct ProgramRun {
    std::wstring command_line;
    std::wstring current_folder;
    std::vector<std::wstring> arguments;
    bool left = false;  // it stayed as long as DROV_FAKE_STAY_MS asked and then ended
};

// Builds one record per "start" line, and the lines that follow fill in the latest record. Two
// starts of the same program therefore show up as two runs, which lets the tests count how often
// the game or installer was started.
std::vector<ProgramRun> read_runs(const fs::path& file) {
    std::vector<ProgramRun> runs;
    for (const std::wstring& line : split(read_text(file), L'\n')) {
        const std::size_t tab = line.find(L'\t');
        const std::wstring key = line.substr(0, tab);
        // Only the first tab separates key and value, so an argument that itself contains a tab
        // comes back whole. That is why this reader does not go through read_lines. A line without
        // a tab is all key and has an empty value.
        const std::wstring value = tab == std::wstring::npos ? L"" : line.substr(tab + 1);
        if (key == L"start") runs.emplace_back();
        // Lines before the first "start" belong to no run. The check also protects the back()
        // calls below, which need a record to exist.
        if (runs.empty()) continue;
        if (key == L"command_line") runs.back().command_line = value;
        if (key == L"current_folder") runs.back().current_folder = value;
        if (key == L"arg") runs.back().arguments.push_back(value);
        if (key == L"left") runs.back().left = true;
    }
    return runs;
}

// The WinSparkle entry points the worker called, in order.
std::vector<std::wstring> entry_points(const std::vector<Line>& log) {
    std::vector<std::wstring> names;
    for (const Line& line : log) {
        if (line[0].rfind(L"win_sparkle_", 0) == 0) names.push_back(line[0]);
    }
    return names;
}

// The worker callbacks the stand-in called (`callback`) or saw return (`returned`).
std::vector<std::wstring> callbacks(const std::vector<Line>& log, const wchar_t* kind) {
    std::vector<std::wstring> names;
    for (const Line& line : log) {
        if (line[0] == kind) names.push_back(line[1]);
    }
    return names;
}

// What the callbacks that give a value returned to the stand-in, as "name=value".
std::vector<std::wstring> results(const std::vector<Line>& log) {
    std::vector<std::wstring> values;
    for (const Line& line : log) {
        // A callback without a value is logged with two fields only, "returned" and its name. The
        // size check skips those, so the list holds just the callbacks whose answer matters, for
        // example "can_shutdown=1".
        if (line[0] == L"returned" && line.size() > 2) values.push_back(line[1] + L"=" + line[2]);
    }
    return values;
}

// The first line that starts with `first` (and `second`, when given).
std::optional<Line> find_line(const std::vector<Line>& log, const std::wstring& first,
                              const std::wstring& second = L"") {
    // The line is returned as a copy, so callers may pass a log that is a temporary and still use
    // the result afterwards.
    for (const Line& line : log) {
        if (line[0] == first && (second.empty() || (line.size() > 1 && line[1] == second))) {
            return line;
        }
    }
    return std::nullopt;
}

// The calls expected of a worker up to and including the start of the check. A worker that is
// ended during its check logs exactly this much. The order matters twice: it is compared as a
// whole, and the settings test refers to single calls by their index in this list.
const std::vector<std::wstring> full_setup = {
    L"win_sparkle_set_eddsa_public_key",
    L"win_sparkle_set_app_details",
    L"win_sparkle_set_app_build_version",
    L"win_sparkle_set_appcast_url",
    L"win_sparkle_set_registry_path",
    L"win_sparkle_set_automatic_check_for_updates",
    L"win_sparkle_set_error_callback",
    L"win_sparkle_set_did_find_update_callback",
    L"win_sparkle_set_did_not_find_update_callback",
    L"win_sparkle_set_update_dismissed_callback",
    L"win_sparkle_set_can_shutdown_callback",
    L"win_sparkle_set_shutdown_request_callback",
    L"win_sparkle_set_user_run_installer_callback",
    L"win_sparkle_init",
    L"win_sparkle_check_update_without_ui",
};

// What a worker logs when it runs to its own end: the setup and then the cleanup. The missing
// cleanup is how the tests tell a worker that was ended from outside.
std::vector<std::wstring> full_run() {
    std::vector<std::wstring> names = full_setup;
    names.push_back(L"win_sparkle_cleanup");
    return names;
}

void set_variable(const wchar_t* name, const std::wstring& value) {
    // This changes the environment of the test process itself. A child gets its copy when it is
    // created, so a variable has to be set before the program that reads it is started.
    SetEnvironmentVariableW(name, value.c_str());
}

// Clears the read-only marks first: a read-only file cannot be deleted.
void remove_tree(const fs::path& root) {
    std::error_code ignored;
    // The error code versions do not throw. A root that does not exist gives an end iterator at
    // once, so the function can be called before the folder was ever made. A failed increment ends
    // the loop in the same way.
    for (fs::recursive_directory_iterator entry(root, ignored), end; entry != end;
         entry.increment(ignored)) {
        if (!entry->is_directory(ignored)) {
            SetFileAttributesW(entry->path().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
    }
    fs::remove_all(root, ignored);
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Gives a test its folders, environment, job object and log readers. A test first sets the
// variables and holds, then calls start and finish, then wait_until_all_ended, and only then reads
// the logs, because the detached programs may still be writing when the launcher has already
// ended.
class SandboxTest : public testing::Test {
protected:
    struct Started {
        // The process handle belongs to the test until finish() closes it. A null handle means
        // that the start failed or that finish() was already called.
        HANDLE process = nullptr;
        // Needed only to let the suspended program go: resume() closes it and sets it to null.
        HANDLE thread = nullptr;
        // Stays usable after finish(), so a test can compare the process id with what the programs
        // logged.
        DWORD pid = 0;
        Clock::time_point at;
    };

    struct Ended {
        DWORD exit_code = 0;
        double seconds = 0;
    };

    // A test program waits at the hold until the test releases it (hold_if_asked).
    struct Hold {
        // The program sets the first event when it arrives at the hold, and the test sets the
        // second to let it go on.
        HANDLE held = nullptr;
        HANDLE release = nullptr;
    };

    void SetUp() override {
        // For a table row the suite and test names contain slashes, as in
        // "Table/UpdateOutcomeTest" and "StartsTheGameUnlessAnInstallerTookOver/no_update". They
        // become underscores, so that each row gets one folder of its own and not a chain of
        // nested ones.
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        std::wstring name = widen(std::string(info->test_suite_name()) + "." + info->name());
        for (wchar_t& c : name) {
            if (!std::iswalnum(c) && c != L'.') c = L'_';
        }
        root_ = test_programs() / L"sandbox" / name;
        // The folder name is the same on each run, so what a failed earlier run left behind has to
        // go before the folders are made again. Old logs would otherwise count as starts of this
        // run.
        remove_tree(root_);
        // The blanks in the name are part of the test: a path that is passed on without the needed
        // quotes would fall apart into several arguments.
        install_ = root_ / L"Drov Install Folder";
        temp_ = root_ / L"temp";
        logs_ = root_ / L"logs";
        fs::create_directories(install_);
        fs::create_directories(temp_);
        fs::create_directories(logs_);

        set_variable(L"DROV_TEST_LOG_DIR", logs_.wstring());
        // Windows looks at TMP before TEMP when asked for the temporary folder. Setting both to
        // the same place keeps whatever the launcher creates inside the sandbox, where
        // left_in_temp can see it.
        set_variable(L"TMP", temp_.wstring() + L"\\");
        set_variable(L"TEMP", temp_.wstring() + L"\\");
        for (const wchar_t* variable : stand_in_variables)
            SetEnvironmentVariableW(variable, nullptr);

        // The job catches the programs that the started ones start in turn. The test holds no
        // handle to those, so the job is its only means to count them and to end them.
        job_ = CreateJobObjectW(nullptr, nullptr);
        ASSERT_NE(job_, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        // With this limit, closing the last handle to the job ends each process still in it.
        // TearDown depends on it to clear away programs that hang or are still held.
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }

    void TearDown() override {
        // Ends whatever still runs, also what waits at a hold.
        CloseHandle(job_);
        // The events are closed only after the job, so a program still waiting at a hold has been
        // told to end by then.
        for (const Hold& pair : holds_) {
            CloseHandle(pair.held);
            CloseHandle(pair.release);
        }
        // After a failure the folder stays, with its logs, until the next run of the same test
        // removes it in SetUp.
        if (!HasFailure()) remove_tree(root_);
    }

    // A hold that the test programs find through `variable`.
    Hold hold(const wchar_t* variable) {
        // The process id keeps test processes that run side by side apart, and the index keeps the
        // holds of one test apart. The first hold of process 1234 uses
        // "Local\DrovTest.1234.0.held" and the same name ending in ".release".
        const std::wstring name = L"Local\\DrovTest." + std::to_wstring(GetCurrentProcessId()) +
                                  L"." + std::to_wstring(holds_.size());
        Hold pair;
        // Both events are manual-reset and start unset. Once set they stay set, so it does not
        // matter whether the other side is already waiting: a release given early is not lost.
        pair.held = CreateEventW(nullptr, TRUE, FALSE, (name + L".held").c_str());
        pair.release = CreateEventW(nullptr, TRUE, FALSE, (name + L".release").c_str());
        EXPECT_NE(pair.held, nullptr);
        EXPECT_NE(pair.release, nullptr);
        holds_.push_back(pair);
        // The program learns of the hold only through this variable, so hold() has to be called
        // before the program, or the launcher that starts it, is started.
        set_variable(variable, name);
        return pair;
    }

    // Waits until a program has reached the hold.
    static bool reached(const Hold& hold) {
        return WaitForSingleObject(hold.held, 30000) == WAIT_OBJECT_0;
    }

    void set_outcome(const wchar_t* outcome, DWORD delay_ms = 0, DWORD after_found_ms = 0) {
        // All three variables are written on each call, so leaving out the times means zero and
        // not the values of an earlier call.
        set_variable(L"DROV_SPARKLE_OUTCOME", outcome);
        set_variable(L"DROV_SPARKLE_DELAY_MS", std::to_wstring(delay_ms));
        set_variable(L"DROV_SPARKLE_AFTER_FOUND_MS", std::to_wstring(after_found_ms));
    }

    // Starts `program` with its quoted path and `tail` as command line, inside the job.
    Started start(const fs::path& program, const std::wstring& tail, bool suspended = false,
                  bool inherit_handles = false, HANDLE output = nullptr) {
        // CreateProcessW may write into the command line it is given, so this has to be a string
        // of our own, passed through data().
        std::wstring command_line = L"\"" + program.wstring() + L"\"";
        if (!tail.empty()) command_line += L" " + tail;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (output != nullptr) {
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdInput = nullptr;
            startup.hStdOutput = output;
            startup.hStdError = output;
        }
        PROCESS_INFORMATION info{};
        Started started;
        // The process is always created suspended and joins the job before its first instruction
        // runs. If it ran at once, it could start a child before the assignment, and that child
        // would stay outside the job. The suspended argument only decides who resumes it: this
        // function or the caller.
        if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr,
                            inherit_handles ? TRUE : FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                            &startup, &info)) {
            // The failure is recorded here, and the caller gets a Started with a null process.
            // finish() accepts that and returns zeros, so the test can go on to its other checks.
            ADD_FAILURE() << "cannot start " << program << ": error " << GetLastError();
            return started;
        }
        EXPECT_TRUE(AssignProcessToJobObject(job_, info.hProcess));
        started.process = info.hProcess;
        started.thread = info.hThread;
        started.pid = info.dwProcessId;
        if (!suspended) resume(started);
        return started;
    }

    void resume(Started& started) {
        // The time is taken before the thread runs, so the measured seconds cover the whole run
        // and can only come out slightly long. A check for a minimum wait therefore does not fail
        // because of the start itself.
        started.at = Clock::now();
        ResumeThread(started.thread);
        CloseHandle(started.thread);
        started.thread = nullptr;
    }

    Ended finish(Started& started, DWORD timeout_ms = 60000) {
        Ended ended;
        // Without a process the result is exit code 0 and zero seconds. That looks like success,
        // but start() has already recorded the failure.
        if (started.process == nullptr) return ended;
        const DWORD waited = WaitForSingleObject(started.process, timeout_ms);
        // Measured as soon as the wait returns, so the work below does not count as time the
        // program took.
        ended.seconds = seconds_since(started.at);
        EXPECT_EQ(waited, WAIT_OBJECT_0) << "the program did not end in time";
        // The program is ended here so that one that hangs does not hold up the waits that follow
        // in the test.
        if (waited != WAIT_OBJECT_0) TerminateProcess(started.process, 99);
        GetExitCodeProcess(started.process, &ended.exit_code);
        CloseHandle(started.process);
        started.process = nullptr;
        return ended;
    }

    // The launcher does not wait for the game, nor the worker for the installer: wait
    // until every program this test started has ended.
    void wait_until_all_ended() {
        // Asks the job for its number of active processes every 20 ms. That number includes
        // children of children, so it reaches zero only when the game or installer has ended too.
        // A program at an unreleased hold keeps it above zero, so the test has to set the release
        // event before calling this.
        const Clock::time_point begin = Clock::now();
        while (seconds_since(begin) < 30) {
            JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
            QueryInformationJobObject(job_, JobObjectBasicAccountingInformation, &info, sizeof info,
                                      nullptr);
            if (info.ActiveProcesses == 0) return;
            Sleep(20);
        }
        ADD_FAILURE() << "programs still running after 30 s";
    }

    // The log is read anew on each call. A test can therefore keep one result and compare it with
    // a later call to see whether anything was added in between.
    std::vector<Line> sparkle_log() const { return read_lines(logs_ / L"sparkle.log"); }
    std::vector<ProgramRun> game_runs() const { return read_runs(logs_ / L"DrovGame.log"); }
    std::vector<ProgramRun> installer_runs() const { return read_runs(logs_ / L"DrovSetup.log"); }

    std::vector<std::wstring> left_in_temp() const {
        std::vector<std::wstring> names;
        // Only the entries directly in the folder are listed. An update folder counts as one name,
        // whatever is in it.
        for (const fs::directory_entry& entry : fs::directory_iterator(temp_)) {
            names.push_back(entry.path().filename().wstring());
        }
        return names;
    }

    void copy_stand_in(const wchar_t* build, const fs::path& folder) {
        // The build folder chooses the variant, but the copy always has the same file name,
        // because the worker looks for that name only.
        fs::copy_file(test_programs() / build / L"WinSparkle.dll", folder / L"WinSparkle.dll");
    }

    // A fake installer at a path with a blank, as the stand-in hands it to the worker.
    void provide_installer() {
        const fs::path downloads = root_ / L"Update Downloads";
        fs::create_directories(downloads);
        fs::copy_file(test_programs() / L"DrovSetup.exe", downloads / L"DrovSetup.exe");
        set_variable(L"DROV_SPARKLE_INSTALLER", (downloads / L"DrovSetup.exe").wstring());
    }

    fs::path root_;
    fs::path install_;
    fs::path temp_;
    fs::path logs_;
    HANDLE job_ = nullptr;
    // TearDown closes the events of each pair. The number of entries also gives the next hold its
    // name.
    std::vector<Hold> holds_;
};

// Prepares an install folder with the launcher and the fake game, but without WinSparkle. A test
// that needs an update check to happen has to call use_stand_in() first. Otherwise the launcher
// goes on to the game without one.
class LauncherTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function. Without this check
        // the copying would go on with a sandbox that is not complete.
        if (HasFatalFailure()) return;
        fs::copy_file(launcher_program(), launcher());
        fs::copy_file(test_programs() / L"DrovGame.exe", install_ / L"DrovGame.exe");
    }

    fs::path launcher() const { return install_ / L"Drov.exe"; }
    std::wstring game_path() const { return (install_ / L"DrovGame.exe").wstring(); }
    void use_stand_in(const wchar_t* build = L"sparkle") { copy_stand_in(build, install_); }

    // Returns only when the launcher and all it started have ended, so the logs are final. The
    // time in the result is still that of the launcher alone, since finish() took it before the
    // second wait.
    Ended run_launcher(const std::wstring& tail) {
        Started started = start(launcher(), tail);
        const Ended ended = finish(started);
        wait_until_all_ended();
        return ended;
    }
};

// --- The game's command line --------------------------------------------------------

struct CommandLineCase {
    // The label becomes part of the test name, so it has to be unique in its table and may hold
    // only letters, digits and underscores. The same goes for the labels of the other tables.
    const char* label;
    std::wstring launcher_arguments;   // as typed after the launcher's quoted path
    // The launcher puts each argument in quotes and a blank after each, also after the last one:
    // typing a b gives "a" "b" and a final blank.
    std::wstring game_arguments;       // what must follow the game's quoted path and a blank
    std::vector<std::wstring> parsed;  // what the game must see as its arguments
};

class GameCommandLineTest : public LauncherTest,
                            public testing::WithParamInterface<CommandLineCase> {};

// Compares the game's command line as text and also as the arguments the game parsed from it. The
// text pins down the exact quoting, and the parsed list shows that this quoting gives back what
// the user typed.
TEST_P(GameCommandLineTest, PassesTheArgumentsOnUnchanged) {
    const CommandLineCase& c = GetParam();
    const Ended ended = run_launcher(c.launcher_arguments);
    EXPECT_EQ(ended.exit_code, 0u) << launcher_exit(ended.exit_code);
    const std::vector<ProgramRun> runs = game_runs();
    ASSERT_EQ(runs.size(), 1u);
    // With no arguments the game's command line is its quoted path followed by a single blank.
    EXPECT_EQ(runs[0].command_line, L"\"" + game_path() + L"\" " + c.game_arguments);
    EXPECT_EQ(runs[0].arguments, c.parsed);
    EXPECT_EQ(runs[0].current_folder, install_.wstring());
}

INSTANTIATE_TEST_SUITE_P(
    Table, GameCommandLineTest,
    testing::Values(
        CommandLineCase{"none", L"", L"", {}},
        CommandLineCase{"two", L"a b", LR"("a" "b" )", {L"a", L"b"}},
        CommandLineCase{"empty", LR"("")", LR"("" )", {L""}},
        CommandLineCase{
            "blanks", LR"("with blank" x)", LR"("with blank" "x" )", {L"with blank", L"x"}},
        CommandLineCase{"quotes", LR"("say \"hi\"")", LR"("say \"hi\"" )", {LR"(say "hi")"}},
        CommandLineCase{"trailing_backslashes",
                        LR"(C:\dir\ "end\\" "two\\\\")",
                        LR"("C:\dir\\" "end\\" "two\\\\" )",
                        {LR"(C:\dir\)", LR"(end\)", LR"(two\\)"}},
        CommandLineCase{"backslashes_before_a_quote",
                        LR"("a\\\"b" c\\d)",
                        LR"("a\\\"b" "c\\d" )",
                        {LR"(a\"b)", LR"(c\\d)"}},
        CommandLineCase{"skip_switch_anywhere_and_repeated",
                        L"--skip-update-once a --skip-update-once \"b c\" --skip-update-once",
                        LR"("a" "b c" )",
                        {L"a", L"b c"}},
        CommandLineCase{"skip_switch_near_misses",
                        L"--Skip-Update-Once --skip-update-once= -skip-update-once "
                        L"--skip-update-onc \"--skip-update-once \" --skip-update-once2",
                        L"\"--Skip-Update-Once\" \"--skip-update-once=\" \"-skip-update-once\" "
                        L"\"--skip-update-onc\" \"--skip-update-once \" \"--skip-update-once2\" ",
                        {L"--Skip-Update-Once", L"--skip-update-once=", L"-skip-update-once",
                         L"--skip-update-onc", L"--skip-update-once ", L"--skip-update-once2"}},
        CommandLineCase{"worker_switch_not_first",
                        L"a --update-worker 1 2 3 x",
                        LR"("a" "--update-worker" "1" "2" "3" "x" )",
                        {L"a", L"--update-worker", L"1", L"2", L"3", L"x"}},
        CommandLineCase{"worker_switch_in_another_case",
                        L"--Update-Worker",
                        LR"("--Update-Worker" )",
                        {L"--Update-Worker"}},
        CommandLineCase{"tab_and_letters_beyond_ascii",
                        L"\"tab\there\" \u010Ce\u0161tina",
                        L"\"tab\there\" \"\u010Ce\u0161tina\" ",
                        {L"tab\there", L"\u010Ce\u0161tina"}}),
    [](const testing::TestParamInfo<CommandLineCase>& row) { return row.param.label; });

TEST_F(LauncherTest, SkipSwitchSkipsTheUpdateCheck) {
    use_stand_in();
    set_outcome(L"none");
    const Ended ended = run_launcher(L"--skip-update-once x");
    EXPECT_EQ(ended.exit_code, 0u) << launcher_exit(ended.exit_code);
    EXPECT_TRUE(sparkle_log().empty()) << "the worker ran";
    ASSERT_EQ(game_runs().size(), 1u);
    EXPECT_EQ(game_runs()[0].arguments, std::vector<std::wstring>{L"x"});
}

// --- Update outcomes through the launcher ------------------------------------------

struct OutcomeCase {
    const char* label;
    const wchar_t* stand_in;  // build to install, or nullptr for none
    const wchar_t* outcome;
    DWORD delay_ms;
    DWORD after_found_ms;
    bool refuse_key;
    bool game_starts;
    // Compared with the whole list of logged calls, so a call too many fails the row just as a
    // missing one does.
    std::vector<std::wstring> entry_points;
    std::vector<std::wstring> callbacks;
    std::vector<std::wstring> results;  // what the callbacks returned, as "name=value"
    const wchar_t* unload;              // how the stand-in left the worker: free, or nothing at all
    double at_least_seconds;            // what the launcher must have waited
};

class UpdateOutcomeTest : public LauncherTest, public testing::WithParamInterface<OutcomeCase> {};

TEST_P(UpdateOutcomeTest, StartsTheGameUnlessAnInstallerTookOver) {
    const OutcomeCase& c = GetParam();
    if (c.stand_in != nullptr) use_stand_in(c.stand_in);
    set_outcome(c.outcome, c.delay_ms, c.after_found_ms);
    if (c.refuse_key) set_variable(L"DROV_SPARKLE_REFUSE_KEY", L"1");
    // The installer path names a file that does not exist, so the "install" outcome here always
    // takes the failing way. The tests after this table use provide_installer() for the way that
    // works.
    set_variable(L"DROV_SPARKLE_INSTALLER", (root_ / L"no such installer.exe").wstring());

    // run_launcher() is not used because the log has to be read between the end of the launcher
    // and the end of the other programs. Comparing it with a second reading shows whether the
    // worker outlived the launcher.
    Started started = start(launcher(), L"x");
    const Ended ended = finish(started);
    // The launcher reads the worker's exit code, so the worker is done by now.
    const std::vector<Line> log = sparkle_log();
    wait_until_all_ended();

    EXPECT_EQ(ended.exit_code, 0u) << launcher_exit(ended.exit_code);
    EXPECT_GE(ended.seconds, c.at_least_seconds);
    // The game has to stay away in just the rows where a shutdown was requested, since an
    // installer could not replace a running program. In the failing rows it must start: trouble
    // with the update may not keep the user from playing.
    EXPECT_EQ(game_runs().size(), c.game_starts ? 1u : 0u);
    // The check ran from a folder in here, so an empty list shows that the launcher removed it,
    // also in the rows where it had to end the worker by force.
    EXPECT_EQ(left_in_temp(), std::vector<std::wstring>{}) << "temporary files left behind";
    EXPECT_EQ(sparkle_log(), log) << "the worker went on after the launcher had ended";
    EXPECT_EQ(entry_points(log), c.entry_points);
    EXPECT_EQ(callbacks(log, L"callback"), c.callbacks);
    EXPECT_EQ(results(log), c.results);
    const std::optional<Line> unload = find_line(log, L"unload");
    if (c.unload == nullptr) {
        EXPECT_FALSE(unload.has_value()) << "the worker ended normally";
    } else {
        ASSERT_TRUE(unload.has_value()) << "WinSparkle was not freed";
        EXPECT_EQ(unload->at(1), c.unload);
    }
}

// Rows with full_setup, no callbacks and no unload are those where the launcher ended the worker.
// Rows with an unload of "free" are those where the worker came to its own end. The dismissed row
// waits 4000 ms after the find and asks for at least 3.9 s, a little less so that a clock tick
// cannot fail it.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdateOutcomeTest,
    testing::Values(
        // A worker that ends by itself ends the launcher's wait: the worker ran to its
        // end, WinSparkle freed, and the launcher went on by the worker's exit code.
        OutcomeCase{"no_update",
                    L"sparkle",
                    L"none",
                    0,
                    0,
                    false,
                    true,
                    full_run(),
                    {L"did_not_find_update"},
                    {},
                    L"free",
                    0},
        OutcomeCase{"error",
                    L"sparkle",
                    L"error",
                    0,
                    0,
                    false,
                    true,
                    full_run(),
                    {L"error"},
                    {},
                    L"free",
                    0},
        // Found at once, then the user looks at it for longer than the launcher's 3 s:
        // once acknowledged, the launcher waits for the worker (else the dismissal would
        // never be logged: the worker would have been ended at 3 s).
        OutcomeCase{"found_then_dismissed",
                    L"sparkle",
                    L"dismiss",
                    0,
                    4000,
                    false,
                    true,
                    full_run(),
                    {L"did_find_update", L"update_dismissed"},
                    {},
                    L"free",
                    3.9},
        OutcomeCase{"found_then_shutdown_request",
                    L"sparkle",
                    L"shutdown",
                    0,
                    0,
                    false,
                    false,
                    full_run(),
                    {L"did_find_update", L"can_shutdown", L"shutdown_request"},
                    {L"can_shutdown=1"},
                    L"free",
                    0},
        // WinSparkle takes 0 from this callback as "not handled", so failure must be -1.
        OutcomeCase{"installer_cannot_start",
                    L"sparkle",
                    L"install",
                    0,
                    0,
                    false,
                    true,
                    full_run(),
                    {L"did_find_update", L"user_run_installer", L"error"},
                    {L"user_run_installer=-1"},
                    L"free",
                    0},
        // The launcher gives up after its 3 s and terminates the worker, which so never
        // reports the update it would find at 20 s. (Only a launcher that fails to give
        // up ever waits for that.)
        OutcomeCase{"found_too_late",
                    L"sparkle",
                    L"dismiss",
                    20000,
                    0,
                    false,
                    true,
                    full_setup,
                    {},
                    {},
                    nullptr,
                    handshake_seconds},
        OutcomeCase{"check_never_ends",
                    L"sparkle",
                    L"silent",
                    0,
                    0,
                    false,
                    true,
                    full_setup,
                    {},
                    {},
                    nullptr,
                    handshake_seconds},
        OutcomeCase{"key_refused",
                    L"sparkle",
                    L"none",
                    0,
                    0,
                    true,
                    true,
                    {L"win_sparkle_set_eddsa_public_key"},
                    {},
                    {},
                    L"free",
                    0},
        OutcomeCase{"export_missing",
                    L"sparkle-incomplete",
                    L"none",
                    0,
                    0,
                    false,
                    true,
                    {},
                    {},
                    {},
                    L"free",
                    0},
        OutcomeCase{
            "winsparkle_missing", nullptr, L"none", 0, 0, false, true, {}, {}, {}, nullptr, 0}),
    [](const testing::TestParamInfo<OutcomeCase>& row) { return row.param.label; });

// The installer gets the process id of the launcher that the user started, not that of the worker
// that starts the installer. The worker is only the launcher's helper, and the installed program
// file is in use by the launcher.
TEST_F(LauncherTest, InstallerStartsWithTheLauncherProcessAndTheInstallFolder) {
    use_stand_in();
    set_outcome(L"install");
    provide_installer();
    Started started = start(launcher(), L"x");
    const Ended ended = finish(started);
    wait_until_all_ended();

    EXPECT_EQ(ended.exit_code, 0u) << launcher_exit(ended.exit_code);
    EXPECT_TRUE(game_runs().empty()) << "the game started although the installer took over";
    EXPECT_EQ(left_in_temp(), std::vector<std::wstring>{});
    const std::vector<Line> log = sparkle_log();
    // The installer is started first, and only its success leads to the request to shut down. In
    // the table row where it cannot start, the same place is followed by an error and no request.
    EXPECT_EQ(callbacks(log, L"callback"),
              (std::vector<std::wstring>{L"did_find_update", L"user_run_installer", L"can_shutdown",
                                         L"shutdown_request"}));
    EXPECT_EQ(results(log),
              (std::vector<std::wstring>{L"user_run_installer=1", L"can_shutdown=1"}));

    const std::vector<ProgramRun> runs = installer_runs();
    ASSERT_EQ(runs.size(), 1u);
    // The folder comes last and without quotes, although it contains blanks, so nothing may follow
    // it on the line.
    const std::wstring parameters =
        L" /UPDATE /WAITPID=" + std::to_wstring(started.pid) + L" /D=" + install_.wstring();
    const std::wstring& command_line = runs[0].command_line;
    // Checked first because the subtraction below is unsigned: with a shorter command line it
    // would wrap round to a huge position and substr would throw. Only the end of the line is
    // compared.
    ASSERT_GE(command_line.size(), parameters.size());
    EXPECT_EQ(command_line.substr(command_line.size() - parameters.size()), parameters)
        << "installer command line: " << utf8(command_line);
    // The worker itself ran from a temporary copy. An installer started from there with that as
    // its current folder would keep the folder from being removed.
    EXPECT_EQ(runs[0].current_folder, install_.wstring());
}

// The game and the installer stay until the test lets them go; the launcher, and before
// it the worker it waits for, end while they are still there.
struct StayCase {
    const char* label;
    const wchar_t* outcome;
    const wchar_t* log;  // what the program records
};

class LeavesWithoutWaitingTest : public LauncherTest,
                                 public testing::WithParamInterface<StayCase> {};

TEST_P(LeavesWithoutWaitingTest, ForTheProgramItStarted) {
    const StayCase& c = GetParam();
    use_stand_in();
    set_outcome(c.outcome);
    provide_installer();
    // The hold is for the game in one row and for the installer in the other, as both fakes read
    // the same variable. Only one of them starts in each row.
    const Hold program = hold(L"DROV_FAKE_HOLD");
    Started started = start(launcher(), L"x");
    // The program is still held here. A launcher that waited for it would run into the time limit
    // of finish() and fail, since nothing releases the hold before this call returns.
    const Ended ended = finish(started);
    // The program is detached: it may not have got as far as its record yet.
    ASSERT_TRUE(reached(program)) << "the program did not start";
    // Read while the program is held, so its record cannot show that it left yet. The second
    // reading, after the release, must show that it did. Together they prove that the launcher
    // ended in between, without any measuring of time.
    const std::vector<ProgramRun> runs_at_the_end = read_runs(logs_ / c.log);
    SetEvent(program.release);
    wait_until_all_ended();

    EXPECT_EQ(ended.exit_code, 0u) << launcher_exit(ended.exit_code);
    ASSERT_EQ(runs_at_the_end.size(), 1u);
    EXPECT_FALSE(runs_at_the_end[0].left) << "the launcher ended only after the program";
    const std::vector<ProgramRun> runs = read_runs(logs_ / c.log);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].left) << "the program did not stay";
}

INSTANTIATE_TEST_SUITE_P(Table, LeavesWithoutWaitingTest,
                         testing::Values(StayCase{"game", L"none", L"DrovGame.log"},
                                         StayCase{"installer", L"install", L"DrovSetup.log"}),
                         [](const testing::TestParamInfo<StayCase>& row) {
                             return row.param.label;
                         });

// CopyFileW gives the copies the installed files' read-only mark.
struct ReadOnlyCase {
    const char* label;
    bool launcher_read_only;
    const wchar_t* stand_in;  // nullptr: no WinSparkle.dll
    bool stand_in_read_only;
    // Tells whether a full worker run is expected. Without it a launcher that skipped the check
    // because of the mark would also leave nothing behind and pass.
    bool worker_runs;
};

class ReadOnlyInstallTest : public LauncherTest,
                            public testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(ReadOnlyInstallTest, LeavesNothingBehind) {
    const ReadOnlyCase& c = GetParam();
    if (c.stand_in != nullptr) use_stand_in(c.stand_in);
    set_outcome(L"none");
    if (c.launcher_read_only) {
        // The mark is set after the files are in place, so the launcher finds it when it makes its
        // own copies. It has to be cleared on those copies before they can be deleted.
        ASSERT_TRUE(SetFileAttributesW(launcher().c_str(), FILE_ATTRIBUTE_READONLY));
    }
    if (c.stand_in_read_only) {
        ASSERT_TRUE(
            SetFileAttributesW((install_ / L"WinSparkle.dll").c_str(), FILE_ATTRIBUTE_READONLY));
    }

    const Ended ended = run_launcher(L"x");
    EXPECT_EQ(ended.exit_code, 0u) << launcher_exit(ended.exit_code);
    EXPECT_EQ(game_runs().size(), 1u);
    EXPECT_EQ(entry_points(sparkle_log()),
              c.worker_runs ? full_run() : std::vector<std::wstring>{});
    EXPECT_EQ(left_in_temp(), std::vector<std::wstring>{}) << "temporary files left behind";
}

// In the last row there is no WinSparkle to copy, so the check ends early. The launcher's own copy
// may already exist by then, and being read-only it still must not stay behind.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadOnlyInstallTest,
    testing::Values(ReadOnlyCase{"launcher", true, L"sparkle", false, true},
                    ReadOnlyCase{"winsparkle", false, L"sparkle", true, true},
                    ReadOnlyCase{"both", true, L"sparkle", true, true},
                    ReadOnlyCase{"launcher_without_winsparkle", true, nullptr, false, false}),
    [](const testing::TestParamInfo<ReadOnlyCase>& row) { return row.param.label; });

TEST_F(LauncherTest, WorkerRunsFromATemporaryCopyWithItsCommandLine) {
    use_stand_in();
    set_outcome(L"none");
    // Starting it suspended lets the test read the tick count before the launcher runs. The number
    // in the folder name then has to lie between the two readings, whatever the start itself took.
    Started started = start(launcher(), L"", true);
    const ULONGLONG tick_before = GetTickCount64();
    resume(started);
    finish(started);
    const ULONGLONG tick_after = GetTickCount64();
    wait_until_all_ended();

    const std::optional<Line> load = find_line(sparkle_log(), L"load");
    ASSERT_TRUE(load.has_value());
    // The fields are the word load, the path of the loaded module, the worker's command line and
    // its current folder. The checks below rely on all four being present.
    ASSERT_EQ(load->size(), 4u);
    const std::wstring temp = temp_.wstring() + L"\\";
    // The stand-in was loaded from the copy, next to the copied program, in a folder
    // named after the launcher's process id and its tick count at the check.
    const std::wstring module = load->at(1);
    ASSERT_EQ(module.rfind(temp, 0), 0u) << utf8(module);
    std::wsmatch name;
    // The match results point into the searched string, so it needs a name and has to live as long
    // as they are used. The same goes for rest further down.
    const std::wstring in_temp = module.substr(temp.size());
    // With launcher process 1234 and tick count 567890 the path below the temporary folder is
    // DrovUpdate-1234-567890\WinSparkle.dll. The whole string has to match, so a further folder
    // level would fail.
    ASSERT_TRUE(std::regex_match(in_temp, name,
                                 std::wregex(L"DrovUpdate-([0-9]+)-([0-9]+)\\\\WinSparkle\\.dll")))
        << utf8(module);
    EXPECT_EQ(name[1].str(), std::to_wstring(started.pid));
    const ULONGLONG tick = std::stoull(name[2].str());
    EXPECT_GE(tick, tick_before);
    EXPECT_LE(tick, tick_after);
    const std::wstring folder = module.substr(0, module.rfind(L'\\'));
    // The events' handle values and the launcher's process id, then the quoted folder.
    const std::wstring command_line = load->at(2);
    const std::wstring program = L"\"" + folder + L"\\Drov.exe\" --update-worker ";
    ASSERT_EQ(command_line.rfind(program, 0), 0u) << utf8(command_line);
    std::wsmatch numbers;
    const std::wstring rest = command_line.substr(program.size());
    // The handle values differ from run to run, so only their form is checked: decimal, not zero,
    // with no leading zeros. The third group takes the rest of the line, which is compared exactly
    // below.
    ASSERT_TRUE(std::regex_match(rest, numbers, std::wregex(L"([1-9][0-9]*) ([1-9][0-9]*) (.*)")))
        << utf8(rest);
    // Equal values would mean one event for both directions, and the worker would then take its
    // own report of an update for the launcher's answer.
    EXPECT_NE(numbers[1].str(), numbers[2].str());
    EXPECT_EQ(numbers[3].str(), std::to_wstring(started.pid) + L" \"" + install_.wstring() + L"\"");
    EXPECT_EQ(load->at(3), install_.wstring()) << "the worker's current folder";
}

TEST_F(LauncherTest, WorkerHandsWinSparkleItsSettingsInOrder) {
    use_stand_in();
    set_outcome(L"none");
    const Ended ended = run_launcher(L"");
    EXPECT_EQ(ended.exit_code, 0u) << launcher_exit(ended.exit_code);
    EXPECT_EQ(game_runs().size(), 1u);
    const std::vector<Line> log = sparkle_log();
    // This has to be an ASSERT: the fixed indexes below are valid only if the calls are exactly
    // those of full_run().
    ASSERT_EQ(entry_points(log), full_run());

    std::vector<Line> calls;
    for (const Line& line : log) {
        if (line[0].rfind(L"win_sparkle_", 0) == 0) calls.push_back(line);
    }
    const std::wstring url =
        std::wstring(L"https://") + update_host + L"/drov/win-download/appcast.xml";
    EXPECT_EQ(calls[0], (Line{L"win_sparkle_set_eddsa_public_key", update_public_key}));
    // The comparison above uses the value this test was built with, so a value cut short in both
    // programs would pass it. The length check catches that.
    EXPECT_EQ(calls[0][1].size(), 44u);
    // The version here and the build number in the next check are written out on purpose as plain
    // text, so both have to be changed together with the launcher's version.
    EXPECT_EQ(calls[1], (Line{L"win_sparkle_set_app_details", L"Tarnwick", L"Drov", L"1.0.16"}));
    EXPECT_EQ(calls[2], (Line{L"win_sparkle_set_app_build_version", L"23"}));
    EXPECT_EQ(calls[3], (Line{L"win_sparkle_set_appcast_url", url}));
    EXPECT_EQ(calls[4],
              (Line{L"win_sparkle_set_registry_path", L"Software\\Tarnwick\\Drov\\WinSparkle"}));
    // Zero turns off WinSparkle's own scheduled checks. The one check the worker wants is the
    // explicit call at the end of the setup.
    EXPECT_EQ(calls[5], (Line{L"win_sparkle_set_automatic_check_for_updates", L"0"}));

    // Error, did-not-find and dismissed share one callback; the other four are their own.
    const std::wstring done = calls[6][1];
    EXPECT_EQ(calls[8][1], done);
    EXPECT_EQ(calls[9][1], done);
    std::vector<std::wstring> distinct = {done, calls[7][1], calls[10][1], calls[11][1],
                                          calls[12][1]};
    // Compares each of the five functions with those after it, ten pairs in all. A callback
    // registered under the wrong setter would show up as an equal pair.
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        EXPECT_NE(distinct[i], L"0") << "callback " << i << " is null";
        for (std::size_t j = i + 1; j < distinct.size(); ++j) EXPECT_NE(distinct[i], distinct[j]);
    }
    EXPECT_FALSE(find_line(log, L"callback", L"can_shutdown").has_value())
        << "nothing asked for a shutdown";
}

// --- Single instance -----------------------------------------------------------------

TEST_F(LauncherTest, SecondLauncherLeavesAtOnceWhileTheFirstChecks) {
    use_stand_in();
    // Found at once, and the user looks at it until the test lets go: the first launcher
    // has acknowledged the update and is in its check all along.
    set_outcome(L"dismiss");
    const Hold check = hold(L"DROV_SPARKLE_HOLD");
    Started first = start(launcher(), L"first");
    // From here on the first launcher is known to be busy, so the second one is certain to meet
    // it. Without this wait the second could come first and do the check itself.
    ASSERT_TRUE(reached(check)) << "no update was found";

    Started second = start(launcher(), L"second");
    // The second launcher has to end while the hold is still closed. If it waited for the first,
    // this call would run into its time limit.
    const Ended second_ended = finish(second);
    EXPECT_EQ(second_ended.exit_code, 0u) << launcher_exit(second_ended.exit_code);
    // A wait of zero only asks for the state: a timeout means that the process is still running.
    EXPECT_EQ(WaitForSingleObject(first.process, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the first launcher was no longer checking";
    EXPECT_TRUE(game_runs().empty()) << "a game started while the first launcher checked";

    SetEvent(check.release);
    const Ended first_ended = finish(first);
    wait_until_all_ended();
    EXPECT_EQ(first_ended.exit_code, 0u) << launcher_exit(first_ended.exit_code);
    const std::vector<ProgramRun> runs = game_runs();
    ASSERT_EQ(runs.size(), 1u);
    // The argument tells which launcher started the game. The second one's arguments are dropped
    // along with it.
    EXPECT_EQ(runs[0].arguments, std::vector<std::wstring>{L"first"});
    int loads = 0;
    for (const Line& line : sparkle_log()) loads += line[0] == L"load" ? 1 : 0;
    EXPECT_EQ(loads, 1) << "the second launcher ran a worker too";
}

struct RunningGameCase {
    const char* label;
    const wchar_t* security;  // descriptor of the game's mutex, nullptr for the default
    const wchar_t* fallback;  // the descriptor to use when that owner may not be named
};

class RunningGameTest : public LauncherTest, public testing::WithParamInterface<RunningGameCase> {};

// The test plays the running game by holding the mutex that a game would hold, and the launcher
// has to leave without a check and without a second game. The rows differ in whether the launcher
// is allowed to open that mutex: being refused has to count as running too.
TEST_P(RunningGameTest, LauncherLeavesWithoutACheck) {
    use_stand_in();
    set_outcome(L"none");
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const auto create_game_mutex = [&](const wchar_t* security) -> HANDLE {
        // A second call, for the fallback, first frees what the first call allocated. LocalFree
        // accepts null, so the first call and the row without a descriptor need no special case.
        LocalFree(descriptor);
        descriptor = nullptr;
        SECURITY_ATTRIBUTES attributes{};
        attributes.nLength = sizeof attributes;
        if (security != nullptr) {
            if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(security, SDDL_REVISION_1,
                                                                      &descriptor, nullptr)) {
                ADD_FAILURE() << "bad descriptor, error " << GetLastError();
                return nullptr;
            }
            attributes.lpSecurityDescriptor = descriptor;
        }
        // The mutex is created without being owned. Its existence is what tells the launcher of a
        // game, not whether somebody has locked it.
        return CreateMutexW(&attributes, FALSE, installation_mutex_name);
    };
    HANDLE game_mutex = create_game_mutex(GetParam().security);
    // Only a refused owner leads to the second attempt. Any other error leaves the handle null and
    // is reported by the assertion below.
    if (game_mutex == nullptr && GetLastError() == ERROR_INVALID_OWNER &&
        GetParam().fallback != nullptr) {
        game_mutex = create_game_mutex(GetParam().fallback);
    }
    ASSERT_NE(game_mutex, nullptr) << "error " << GetLastError();
    // With the default security there is no descriptor and the mutex can be opened, so this check
    // is only for the row that restricts access.
    if (descriptor != nullptr) {
        // Check that the mutex really is out of reach for a process like the launcher.
        HANDLE opened = OpenMutexW(SYNCHRONIZE, FALSE, installation_mutex_name);
        EXPECT_EQ(opened, nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        if (opened != nullptr) CloseHandle(opened);
    }

    const Ended ended = run_launcher(L"x");
    // The handle has to stay open until the launcher has ended. The mutex disappears with its last
    // handle, and the launcher would then find no game running.
    CloseHandle(game_mutex);
    LocalFree(descriptor);

    EXPECT_EQ(ended.exit_code, 0u) << launcher_exit(ended.exit_code);
    EXPECT_TRUE(sparkle_log().empty()) << "the launcher ran an update check";
    EXPECT_TRUE(game_runs().empty()) << "the launcher started a second game";
    EXPECT_EQ(left_in_temp(), std::vector<std::wstring>{});
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunningGameTest,
    testing::Values(RunningGameCase{"game_as_the_same_user", nullptr, nullptr},
                    // An elevated game's mutex: owned by and open to the system only.
                    // Wine lets anyone name the system as owner, Windows refuses it to an
                    // ordinary user (ERROR_INVALID_OWNER). Without an owner of our own
                    // choosing the mutex is then this user's, and an owner's own rights
                    // (reading and changing the access list) still do not let Windows
                    // open it for waiting: the launcher is refused all the same. (Wine,
                    // which needs no fallback, would let the owner open it.)
                    RunningGameCase{"game_elevated", L"O:SYD:P(A;;GA;;;SY)", L"D:P(A;;GA;;;SY)"}),
    [](const testing::TestParamInfo<RunningGameCase>& row) { return row.param.label; });

// --- The temporary folder ------------------------------------------------------------

// The check runs here, in this process, on a folder of the test's own naming: the name
// that the launcher builds from its process id and tick count is tested apart.
TEST_F(LauncherTest, LeavesAnExistingUpdateFolderAlone) {
    use_stand_in();
    set_outcome(L"none");
    const fs::path folder =
        drov::launcher::update_folder_name(temp_.wstring() + L"\\", 4242, 1234567);
    fs::create_directories(folder);
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the check looks at the folder.
    std::ofstream(folder / L"Drov.exe", std::ios::binary) << "ours";
    // The check runs inside the test process, where the launcher's own start-up has not filled
    // this variable. It has to be set before the call.
    drov::launcher::install_dir = install_.wstring();

    EXPECT_FALSE(drov::launcher::check_updates_in(launcher().wstring(), folder.wstring()));

    EXPECT_TRUE(sparkle_log().empty()) << "a worker ran";
    EXPECT_EQ(left_in_temp(), std::vector<std::wstring>{folder.filename().wstring()});
    std::vector<std::wstring> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        entries.push_back(entry.path().filename().wstring());
    }
    // The name shows that nothing was added or removed, and the content below shows that the
    // launcher's copy did not overwrite the file. A check that cleaned up the folder as if it were
    // its own would fail here as well.
    EXPECT_EQ(entries, std::vector<std::wstring>{L"Drov.exe"});
    EXPECT_EQ(read_text(folder / L"Drov.exe"), L"ours");
}

// What the launcher does when its check cannot make the folder, for whatever reason.
TEST_F(LauncherTest, StartsTheGameWhenTheUpdateFolderCannotBeMade) {
    use_stand_in();
    set_outcome(L"none");
    // Nothing creates this folder, so the launcher cannot make its update folder inside it. The
    // last check of the test also shows that the launcher did not create the missing parent
    // itself.
    const std::wstring missing = (temp_ / L"missing").wstring() + L"\\";
    set_variable(L"TMP", missing);
    set_variable(L"TEMP", missing);

    const Ended ended = run_launcher(L"x");
    EXPECT_EQ(ended.exit_code, 0u) << launcher_exit(ended.exit_code);
    EXPECT_TRUE(sparkle_log().empty()) << "a worker ran";
    ASSERT_EQ(game_runs().size(), 1u);
    EXPECT_EQ(game_runs()[0].arguments, std::vector<std::wstring>{L"x"});
    EXPECT_EQ(left_in_temp(), std::vector<std::wstring>{});
}

// --- The worker started directly ------------------------------------------------------

class WorkerTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        if (HasFatalFailure()) return;
        folder_ = root_ / L"worker copy";
        fs::create_directories(folder_);
        fs::copy_file(launcher_program(), folder_ / L"Drov.exe");
        SECURITY_ATTRIBUTES inheritable{};
        inheritable.nLength = sizeof inheritable;
        // The worker gets the events as plain numbers on its command line. Such a number means the
        // same event in the worker only if the handle was inherited, so the handles must be
        // inheritable and the process must be started with handle inheritance on.
        inheritable.bInheritHandle = TRUE;
        found_ = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
        acknowledged_ = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
        ASSERT_NE(found_, nullptr);
        ASSERT_NE(acknowledged_, nullptr);
    }

    void TearDown() override {
        CloseHandle(found_);
        CloseHandle(acknowledged_);
        SandboxTest::TearDown();
    }

    static std::wstring number(HANDLE handle) {
        // Handles are passed in decimal, so a handle with the value 0x1A4 becomes 420.
        return std::to_wstring(reinterpret_cast<std::uintptr_t>(handle));
    }

    std::wstring found_number() const { return number(found_); }
    std::wstring acknowledged_number() const { return number(acknowledged_); }
    std::wstring own_pid() const { return std::to_wstring(GetCurrentProcessId()); }
    std::wstring quoted_install() const { return L"\"" + install_.wstring() + L"\""; }

    // The order is the switch, the found event, the acknowledged event, the launcher's process id
    // and the quoted folder. Together with the program name that makes six arguments, which is the
    // count the table rows for five and seven refer to.
    std::wstring valid_arguments() const {
        return L"--update-worker " + found_number() + L" " + acknowledged_number() + L" " +
               own_pid() + L" " + quoted_install();
    }

    // Runs the worker as the launcher would, acknowledging a found update when asked to.
    Ended run_worker(const std::wstring& arguments, bool acknowledge = true) {
        Started started = start(folder_ / L"Drov.exe", arguments, false, true);
        if (acknowledge && started.process != nullptr) {
            // Waiting for the process as well keeps the test from sitting out the time limit when
            // the worker ends without finding anything. If both are set, the lower index wins, so
            // an acknowledgement is given only to a worker that is still running.
            const HANDLE waited[] = {started.process, found_};
            if (WaitForMultipleObjects(2, waited, FALSE, 60000) == WAIT_OBJECT_0 + 1) {
                SetEvent(acknowledged_);
            }
        }
        const Ended ended = finish(started);
        wait_until_all_ended();
        return ended;
    }

    fs::path folder_;
    HANDLE found_ = nullptr;
    HANDLE acknowledged_ = nullptr;
};

struct BadLineCase {
    const char* label;
    // A function instead of a finished string, because the tables are built before any fixture
    // exists. The event handles and the install folder are known only after SetUp.
    std::wstring (*arguments)(const WorkerTest&);
};

// Exposes the helpers to the table's builders.
class BadWorkerLineTest : public WorkerTest, public testing::WithParamInterface<BadLineCase> {
public:
    using WorkerTest::acknowledged_number;
    using WorkerTest::found_number;
    using WorkerTest::own_pid;
    using WorkerTest::quoted_install;
};

TEST_P(BadWorkerLineTest, EndsWithCodeOneBeforeLoadingWinSparkle) {
    copy_stand_in(L"sparkle", folder_);
    set_outcome(L"none");
    EXPECT_EQ(run_worker(GetParam().arguments(*this)).exit_code, 1u);
    EXPECT_TRUE(sparkle_log().empty()) << "the worker went on to load WinSparkle";
}

// Each row spoils one part of an otherwise valid line.
std::wstring line_with(const std::wstring& found, const std::wstring& acknowledged,
                       const std::wstring& pid, const std::wstring& folder) {
    return L"--update-worker " + found + L" " + acknowledged + L" " + pid + L" " + folder;
}

// Builds a row whose expressions can use w for the fixture. The cast is valid because the test
// passes itself, and it is needed because the helpers are protected in WorkerTest. The lambda
// captures nothing, so that it converts to the plain function pointer in BadLineCase.
#define DROV_BAD_LINE(label, found, acknowledged, pid, folder)           \
    BadLineCase {                                                        \
        label, [](const WorkerTest& test) {                              \
            const auto& w = static_cast<const BadWorkerLineTest&>(test); \
            (void)w;                                                     \
            return line_with(found, acknowledged, pid, folder);          \
        }                                                                \
    }

// 18446744073709551616 is 2 to the power of 64, one more than a 64-bit handle value can hold, and
// 4294967296 is one more than a 32-bit process id can hold. Wrapping round would turn both into 0.
// U+0661 is a digit in another script, which a check by character class might let through. The
// quote and line breaks are refused because the folder is passed on to the installer's command
// line without quotes.
INSTANTIATE_TEST_SUITE_P(
    Table, BadWorkerLineTest,
    testing::Values(BadLineCase{"five_arguments",
                                [](const WorkerTest& test) {
                                    const auto& w = static_cast<const BadWorkerLineTest&>(test);
                                    return L"--update-worker " + w.found_number() + L" " +
                                           w.acknowledged_number() + L" " + w.own_pid();
                                }},
                    BadLineCase{"seven_arguments",
                                [](const WorkerTest& test) {
                                    const auto& w = static_cast<const BadWorkerLineTest&>(test);
                                    return L"--update-worker " + w.found_number() + L" " +
                                           w.acknowledged_number() + L" " + w.own_pid() + L" " +
                                           w.quoted_install() + L" extra";
                                }},
                    DROV_BAD_LINE("zero_found_handle", L"0", w.acknowledged_number(), w.own_pid(),
                                  w.quoted_install()),
                    DROV_BAD_LINE("zero_acknowledged_handle", w.found_number(), L"0", w.own_pid(),
                                  w.quoted_install()),
                    DROV_BAD_LINE("zero_process_id", w.found_number(), w.acknowledged_number(),
                                  L"0", w.quoted_install()),
                    DROV_BAD_LINE("plus_sign", L"+" + w.found_number(), w.acknowledged_number(),
                                  w.own_pid(), w.quoted_install()),
                    DROV_BAD_LINE("minus_sign", w.found_number(), w.acknowledged_number(), L"-1",
                                  w.quoted_install()),
                    DROV_BAD_LINE("leading_blank", L"\" " + w.found_number() + L"\"",
                                  w.acknowledged_number(), w.own_pid(), w.quoted_install()),
                    DROV_BAD_LINE("trailing_letters", w.found_number(),
                                  w.acknowledged_number() + L"x", w.own_pid(), w.quoted_install()),
                    DROV_BAD_LINE("hexadecimal", L"0x" + w.found_number(), w.acknowledged_number(),
                                  w.own_pid(), w.quoted_install()),
                    DROV_BAD_LINE("empty_number", w.found_number(), L"\"\"", w.own_pid(),
                                  w.quoted_install()),
                    DROV_BAD_LINE("handle_overflow", L"18446744073709551616",
                                  w.acknowledged_number(), w.own_pid(), w.quoted_install()),
                    DROV_BAD_LINE("process_id_beyond_32_bits", w.found_number(),
                                  w.acknowledged_number(), L"4294967296", w.quoted_install()),
                    DROV_BAD_LINE("digit_beyond_ascii", w.found_number(), w.acknowledged_number(),
                                  L"\u0661", w.quoted_install()),
                    DROV_BAD_LINE("folder_with_a_quote", w.found_number(), w.acknowledged_number(),
                                  w.own_pid(), LR"("C:\Games\Dr\"ov")"),
                    DROV_BAD_LINE("folder_with_a_carriage_return", w.found_number(),
                                  w.acknowledged_number(), w.own_pid(), L"\"C:\\Games\rDrov\""),
                    DROV_BAD_LINE("folder_with_a_line_feed", w.found_number(),
                                  w.acknowledged_number(), w.own_pid(), L"\"C:\\Games\nDrov\"")),
    [](const testing::TestParamInfo<BadLineCase>& row) { return row.param.label; });

TEST_F(WorkerTest, AcceptsTheLargestNumbersAndLeadingZeros) {
    copy_stand_in(L"sparkle", folder_);
    set_outcome(L"none");
    // The counterpart of the refused numbers: 4294967295 is the largest 32-bit value and has to
    // pass. The leading zeros must not change how the number is read, so 000420 is still 420 and
    // not an octal number.
    const std::wstring arguments = L"--update-worker 000" + found_number() + L" " +
                                   acknowledged_number() + L" 4294967295 " + quoted_install();
    EXPECT_EQ(run_worker(arguments).exit_code, 0u);
    EXPECT_EQ(entry_points(sparkle_log()), full_run());
}

struct ExitCodeCase {
    const char* label;
    const wchar_t* stand_in;
    const wchar_t* outcome;
    bool refuse_key;
    // 10 tells the launcher that an installer is taking over and the game must not start. 0 covers
    // everything else, including a WinSparkle that is missing or refuses its key, so that the game
    // starts in those cases.
    DWORD exit_code;
};

class WorkerExitCodeTest : public WorkerTest, public testing::WithParamInterface<ExitCodeCase> {};

TEST_P(WorkerExitCodeTest, TellsTheLauncherWhatHappened) {
    const ExitCodeCase& c = GetParam();
    if (c.stand_in != nullptr) copy_stand_in(c.stand_in, folder_);
    set_outcome(c.outcome);
    if (c.refuse_key) set_variable(L"DROV_SPARKLE_REFUSE_KEY", L"1");
    // Here the installer exists, so the "install" row gets as far as a started installer.
    provide_installer();
    EXPECT_EQ(run_worker(valid_arguments()).exit_code, c.exit_code);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WorkerExitCodeTest,
    testing::Values(ExitCodeCase{"no_update", L"sparkle", L"none", false, 0},
                    ExitCodeCase{"dismissed", L"sparkle", L"dismiss", false, 0},
                    ExitCodeCase{"shutdown_request", L"sparkle", L"shutdown", false, 10},
                    ExitCodeCase{"installer_started", L"sparkle", L"install", false, 10},
                    ExitCodeCase{"key_refused", L"sparkle", L"none", true, 0},
                    ExitCodeCase{"export_missing", L"sparkle-incomplete", L"none", false, 0},
                    ExitCodeCase{"winsparkle_missing", nullptr, L"none", false, 0}),
    [](const testing::TestParamInfo<ExitCodeCase>& row) { return row.param.label; });

TEST_F(WorkerTest, InstallerGetsTheFolderFromTheCommandLineUnquoted) {
    copy_stand_in(L"sparkle", folder_);
    set_outcome(L"install");
    provide_installer();
    // 4242 is not the test's own process id, so finding it in the installer's parameters shows
    // that the worker passes on the number it was given and does not look one up.
    EXPECT_EQ(run_worker(L"--update-worker " + found_number() + L" " + acknowledged_number() +
                         L" 4242 " + quoted_install())
                  .exit_code,
              10u);
    const std::vector<ProgramRun> runs = installer_runs();
    ASSERT_EQ(runs.size(), 1u);
    const std::wstring parameters = L" /UPDATE /WAITPID=4242 /D=" + install_.wstring();
    const std::wstring& command_line = runs[0].command_line;
    // Keeps the unsigned subtraction below from wrapping round when the command line is too short.
    ASSERT_GE(command_line.size(), parameters.size());
    EXPECT_EQ(command_line.substr(command_line.size() - parameters.size()), parameters)
        << utf8(command_line);
    EXPECT_EQ(runs[0].current_folder, install_.wstring());
}

TEST_F(WorkerTest, EndsItselfWhenTheFoundUpdateIsNeverAcknowledged) {
    copy_stand_in(L"sparkle", folder_);
    set_outcome(L"dismiss");
    // Started directly because run_worker() would give the acknowledgement as soon as the event is
    // set, and this test has to withhold it.
    Started started = start(folder_ / L"Drov.exe", valid_arguments(), false, true);
    // Makes sure that the update was found. Without it, a worker that ended for another reason
    // could not be told apart from one that gave up waiting.
    ASSERT_EQ(WaitForSingleObject(found_, 30000), WAIT_OBJECT_0);
    const Ended ended = finish(started);
    wait_until_all_ended();

    EXPECT_EQ(ended.exit_code, 0u);
    // The worker gave the launcher its 3 s (counted here from the worker's start).
    EXPECT_GE(ended.seconds, handshake_seconds);
    const std::vector<Line> log = sparkle_log();
    EXPECT_EQ(callbacks(log, L"callback"), std::vector<std::wstring>{L"did_find_update"});
    // The worker ends inside the callback while it waits for the answer. WinSparkle therefore
    // never gets control back and cannot go on to show an update that the launcher no longer waits
    // for.
    EXPECT_EQ(callbacks(log, L"returned"), std::vector<std::wstring>{})
        << "the found callback returned";
    EXPECT_FALSE(find_line(log, L"unload").has_value()) << "the worker ran its DLL detach code";
}

}  // namespace
}  // namespace drov::launcher_test
