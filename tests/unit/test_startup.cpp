#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <iomanip>
#include <optional>
#include <sstream>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include "core/startup.h"
#include "core/user_language.h"
#include "platform/platform.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace pelorus {
namespace {

using test::ScopedEnv;
using test::TempDir;
namespace fs = std::filesystem;

TEST(ParseCommandLine, OptionRules) {
    struct Case {
        std::vector<std::string> parameters;
        RunMode mode;
        bool force, dns;
        std::string configPath, retention, logLevel;
    };
    const Case cases[] = {
        {{}, RunMode::Gui, false, false, "", "", "1"},
        {{"-b"}, RunMode::Batch, false, false, "", "", "1"},
        {{"-B", "-F", "-DNS"}, RunMode::Batch, true, true, "", "", "1"},
        {{"-batch", "/b", "b", "--b"}, RunMode::Gui, false, false, "", "", "1"},
        {{"-c", "Home Config.cfg"}, RunMode::Gui, false, false, "Home Config.cfg", "", "1"},
        {{"-c"}, RunMode::Gui, false, false, "", "", "1"},
        {{"-c", "home", "-c", "work"}, RunMode::Gui, false, false, "work", "", "1"},
        {{"-c", "-b"}, RunMode::Batch, false, false, "-b", "", "1"},
        {{"-loglevel", "2", "-LOGLEVEL", "01"}, RunMode::Gui, false, false, "", "", "01"},
        {{"-loglevel"}, RunMode::Gui, false, false, "", "", ""},
        {{"-del", "$1F", "-f"}, RunMode::Gui, true, false, "", "$1F", "1"},
        {{"-c", "MiXeD"}, RunMode::Gui, false, false, "MiXeD", "", "1"},
    };
    for (const auto& c : cases) {
        Options state;
        InitOptions(state);
        ParseCommandLine(state, c.parameters);
        std::string joined;
        for (const auto& p : c.parameters) joined += p + " ";
        SCOPED_TRACE(joined);
        EXPECT_EQ(state.runMode, c.mode);
        EXPECT_EQ(state.forceRequested, c.force);
        EXPECT_EQ(state.nsLookupMode, c.dns);
        EXPECT_EQ(state.configPath, c.configPath);
        EXPECT_EQ(state.logRetentionDays, c.retention);
        EXPECT_EQ(state.logLevel, c.logLevel);
    }
}

TEST(Options, StartValues) {
    Options state;
    EXPECT_TRUE(state.version.empty());
    InitOptions(state);
    // The version the build was made as, in the agent every request sends.
    EXPECT_EQ(state.version, PELORUS_PROJECT_VERSION);
    EXPECT_EQ(state.buildLabel, "Build: 2600");
    EXPECT_EQ(state.userAgent, "Pelorus/" + state.version);
    // The stamp the version check holds against the published one, character
    // by character: only a minute written out in full in twelve digits sorts
    // as time does.
    std::tm minute{};
    std::istringstream stampText(state.buildStamp);
    stampText >> std::get_time(&minute, "%Y%m%d%H%M");
    EXPECT_TRUE(stampText && stampText.peek() == EOF) << state.buildStamp;
    EXPECT_EQ(state.buildStamp.size(), 12u);
    EXPECT_EQ(state.logLevel, "1");
    EXPECT_EQ(state.timerMinutes, 3);
    EXPECT_EQ(state.runMode, RunMode::Gui);
    EXPECT_FALSE(state.noticeLine.empty());
}

TEST(DetermineAppDir, ExecutableFolderUnlessItIsTheTemporaryFolder) {
    EXPECT_EQ(DetermineAppDir("/opt/pelorus/pelorus", "/tmp/", "/home/u"), "/opt/pelorus/");
    EXPECT_EQ(DetermineAppDir("/tmp/pelorus", "/tmp/", "/home/u"), "/home/u/");
    EXPECT_EQ(DetermineAppDir("/tmp/pelorus", "/tmp/", "/"), "/");
    EXPECT_EQ(DetermineAppDir("/TMP/pelorus", "/tmp/", "/home/u"), "/TMP/");
    EXPECT_EQ(DetermineAppDir("/tmp/sub/pelorus", "/tmp/", "/home/u"), "/tmp/sub/");
}

// Claims `text` in a child process that then waits; returns its pid once the
// claim is made, or -1 when the child was refused.
pid_t ClaimInChild(const std::string& text) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const char answer = platform::ClaimInstance(text) ? 'y' : 'n';
        [[maybe_unused]] auto n = ::write(fds[1], &answer, 1);
        if (answer == 'n') ::_exit(0);
        ::pause();
        ::_exit(0);
    }
    ::close(fds[1]);
    char answer = 'n';
    [[maybe_unused]] auto n = ::read(fds[0], &answer, 1);
    ::close(fds[0]);
    if (answer != 'y') {
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

void Kill(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

TEST(ClaimInstance, OneHolderPerTextAndFreedByKill) {
    const std::string text = "pelorus-test-" + std::to_string(::getpid()) + "/my";
    const pid_t holder = ClaimInChild(text);
    ASSERT_GT(holder, 0);
    EXPECT_EQ(ClaimInChild(text), -1) << "second claim of the same text must be refused";

    const pid_t other = ClaimInChild(text + ".cfg");
    EXPECT_GT(other, 0) << "my and my.cfg are different texts";
    Kill(other);

    const std::string longText(5000, 'x');
    const pid_t longHolder = ClaimInChild(longText);
    EXPECT_GT(longHolder, 0);
    EXPECT_EQ(ClaimInChild(longText), -1);
    Kill(longHolder);

    Kill(holder);  // as a crash would
    const pid_t next = ClaimInChild(text);
    EXPECT_GT(next, 0) << "a killed holder must free the claim at once";
    Kill(next);

    EXPECT_TRUE(platform::ClaimInstance(""));
    EXPECT_TRUE(platform::ClaimInstance(""));
}

// Another local user takes every name it can for this user's claim of `text`:
// the abstract socket name claims were once made under (those carry no
// permissions), and the lock folder a claim falls back to in the shared
// temporary folder, with the lock file itself held. The names come from the
// claim's own scheme, so a changed scheme still meets the squat.
TEST(ClaimInstance, AnotherUserCannotBlockAClaim) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    TempDir shared;
    ::chmod(shared.path().c_str(), 01777);
    ScopedEnv tmp("TMPDIR", shared.path().c_str());
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    const std::string text = "pelorus-test-" + std::to_string(::getpid()) + "/squatted";
    const std::string victim = std::to_string(::geteuid());
    const fs::path lockFile = platform::InstanceLockFile(text);
    ASSERT_EQ(lockFile.string().rfind(shared.path() + "/", 0), 0u) << lockFile;

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t squatter = ::fork();
    if (squatter == 0) {
        if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(2);
        const std::string name = "pelorus-instance/" + victim + "/" + lockFile.stem().string();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ::bind(sock, reinterpret_cast<const sockaddr*>(&address),
               static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size()));
        const std::string folder = lockFile.parent_path();
        ::mkdir(folder.c_str(), 0777);
        ::chmod(folder.c_str(), 0777);
        const int lock = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0666);
        ::flock(lock, LOCK_EX | LOCK_NB);
        [[maybe_unused]] auto n = ::write(ready[1], "y", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char answer = 0;
    [[maybe_unused]] auto n = ::read(ready[0], &answer, 1);
    ::close(ready[0]);
    ASSERT_EQ(answer, 'y');

    const pid_t holder = ClaimInChild(text);
    EXPECT_GT(holder, 0) << "another user's squat turned the start away";
    if (holder > 0) Kill(holder);
    Kill(squatter);
}

TEST(ClaimInstance, ClaimsLiveInThePrivateRuntimeFolder) {
    TempDir runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().c_str());
    const std::string text = "pelorus-test-" + std::to_string(::getpid()) + "/runtime";
    const pid_t holder = ClaimInChild(text);
    ASSERT_GT(holder, 0);
    EXPECT_EQ(ClaimInChild(text), -1);
    struct stat st {};
    ASSERT_EQ(::stat((runtime / "pelorus").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    Kill(holder);
    const pid_t next = ClaimInChild(text);
    EXPECT_GT(next, 0);
    Kill(next);
}

class StartupChecksTest : public ::testing::Test {
protected:
    void SetUp() override { state.appDir = app.dir(); }
    TempDir app;
    Options state;
};

TEST_F(StartupChecksTest, WorkDirectoriesAreCreated) {
    EXPECT_EQ(EnsureWorkDirectories(state), std::nullopt);
    EXPECT_TRUE(fs::is_directory(app / "Logs"));
    EXPECT_TRUE(fs::is_directory(app / "IP"));
    EXPECT_EQ(EnsureWorkDirectories(state), std::nullopt);  // existing folders are fine
}

TEST_F(StartupChecksTest, AFileNamedLogsEndsTheStartWithAMessage) {
    test::WriteFile(app / "Logs", "");
    EXPECT_EQ(EnsureWorkDirectories(state), app.dir() + "  ist schreibgeschützt!");
}

TEST_F(StartupChecksTest, ASecondInstanceOfAConfigurationIsTurnedAway) {
    // Claims live in the runtime folder: one of the test's own keeps them apart.
    TempDir runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().c_str());
    test::WriteFile(app / "home.cfg", "NAME = home\n");
    test::ScopedCurrentDir cd(app.path());
    const pid_t holder = ClaimInChild(InstanceClaimKey(state, "home"));
    ASSERT_GT(holder, 0);
    EXPECT_EQ(EnsureSingleInstance(state, "./home.cfg"),
              "Konfiguration <./home.cfg> läuft schon aktiv !");
    Kill(holder);
    // The claim is free again: this process holds it now.
    EXPECT_EQ(EnsureSingleInstance(state, "./home.cfg"), std::nullopt);
}

TEST_F(StartupChecksTest, TheClaimIsTheConfigurationFileWhateverPathLeadsThere) {
    TempDir elsewhere;
    test::WriteFile(app / "home.cfg", "NAME = home\n");
    test::WriteFile(app / "work.cfg", "NAME = work\n");
    fs::create_symlink(app / "home.cfg", elsewhere / "linked.cfg");
    test::ScopedCurrentDir cd(app.path());
    const std::string home = InstanceClaimKey(state, "home");
    for (const std::string& path :
         {std::string("home.cfg"), std::string("./home"), app / "home.cfg",
          app.dir() + "../" + fs::path(app.path()).filename().string() + "/home",
          elsewhere / "linked"}) {
        EXPECT_EQ(InstanceClaimKey(state, path), home) << path;
    }
    EXPECT_NE(InstanceClaimKey(state, "work"), home);
    // A missing file: by the path it would have, also before it is saved there.
    EXPECT_EQ(InstanceClaimKey(state, "new"), InstanceClaimKey(state, app / "new.cfg"));
    EXPECT_NE(InstanceClaimKey(state, "new"), InstanceClaimKey(state, "other"));
    // An installed program finds a bare name in its data folder, and so does the claim.
    TempDir data;
    test::WriteFile(data / "server.cfg", "NAME = server\n");
    state.installed = true;
    state.appDir = data.dir();
    EXPECT_EQ(InstanceClaimKey(state, "server"), InstanceClaimKey(state, data / "server.cfg"));
    EXPECT_EQ(InstanceClaimKey(state, ""), "");
}

// Runs a copy of the real executable in its own folder with a private home.
class BinaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(PELORUS_BINARY, app / "pelorus");
        fs::permissions(app / "pelorus", fs::perms::owner_all);
    }

    /// Runs the program; its stdout and stderr are kept in `stdoutText` and `stderrText`.
    int Run(const std::vector<std::string>& args) {
        const std::string errFile = home / "stderr.txt";
        const std::string outFile = home / "stdout.txt";
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir(app.path().c_str()) != 0) ::_exit(127);
            if (!std::freopen(errFile.c_str(), "w", stderr)) ::_exit(127);
            if (!std::freopen(outFile.c_str(), "w", stdout)) ::_exit(127);
            ::setenv("HOME", home.path().c_str(), 1);
            ::unsetenv("XDG_CONFIG_HOME");
            std::vector<char*> argv;
            std::string program = app / "pelorus";
            argv.push_back(program.data());
            std::vector<std::string> copies = args;
            for (auto& a : copies) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        stderrText = test::ReadFile(errFile).value_or("");
        stdoutText = test::ReadFile(outFile).value_or("");
        fs::remove(errFile);
        fs::remove(outFile);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::vector<std::string> Listing(const std::string& dir) {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(e.path());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir app;
    TempDir home;
    std::string stderrText;
    std::string stdoutText;
};

TEST_F(BinaryTest, BatchRunsThatEndWithoutALogRecordSayWhyOnStderr) {
    // No password: the run is refused before any network access.
    test::WriteFile(app / "home.cfg", "NAME = home\nUSER = u\n");
    const struct {
        std::vector<std::string> args;
        std::string told;
    } cases[] = {
        {{"-b"}, "Keine Konfiguration (*.cfg) geladen!"},
        {{"-b", "-c"}, "Keine Konfiguration (*.cfg) geladen!"},
        {{"-B", "-c", "nothere"},
         "Konfiguration <nothere.cfg> nicht vorhanden! (gesucht in " + app.path() + ")"},
        {{"-b", "-f", "-c", "nothere"},
         "Konfiguration <nothere.cfg> nicht vorhanden! (gesucht in " + app.path() + ")"},
        {{"-b", "-c", "home", "-del", "0"}, "Kein Passwort (PASS) eingetragen!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        // The line cron mails and the status a scheduler reads always agree.
        EXPECT_EQ(Run(c.args), 1);
        EXPECT_EQ(stderrText, "pelorus: " + c.told + "\n");
    }
    // A server where the GUI never ran gets its working folders from batch runs.
    EXPECT_TRUE(fs::is_directory(app / "Logs"));
    EXPECT_TRUE(fs::is_directory(app / "IP"));
    EXPECT_TRUE(fs::is_empty(app / "Logs"));
    EXPECT_TRUE(Listing(home.path()).empty());
}

TEST_F(BinaryTest, AGuiStartThatCannotStartSaysWhyAndEndsWithStatus1) {
    // The copy has no module beside it, nor one below its prefix: every start
    // without -b is a GUI start, which says why it cannot open and touches
    // nothing. "--batch" in a crontab is no option, so cron must see it fail.
    test::WriteFile(app / "home.cfg", "NAME = home\nUSER = u\n");
    const std::vector<std::string> starts[] = {
        {}, {"-c", "home"}, {"-f", "-DNS"}, {"-batch"}, {"--batch", "-c", "srv"}};
    for (const auto& args : starts) {
        SCOPED_TRACE(args.empty() ? "no parameters" : args[0]);
        EXPECT_EQ(Run(args), 1);
        EXPECT_EQ(stdoutText, "");
        EXPECT_EQ(stderrText.rfind("pelorus: the graphical interface cannot be started: "
                                   "pelorus-gui.so not found next to the executable or in ",
                                   0),
                  0u)
            << stderrText;
        EXPECT_TRUE(stderrText.ends_with("; use -b for batch mode\n")) << stderrText;
    }
    EXPECT_EQ(Listing(app.path()), (std::vector<std::string>{app / "home.cfg", app / "pelorus"}));
    EXPECT_TRUE(Listing(home.path()).empty());
}

TEST_F(BinaryTest, HelpAndVersionAnswerWithoutADisplayAndEnd) {
    // English outside a German locale, whatever the caller's environment.
    const ScopedEnv language("LANGUAGE", nullptr), all("LC_ALL", nullptr),
        messages("LC_MESSAGES", nullptr), lang("LANG", "C");
    const struct {
        std::vector<std::string> args;
        const char* begins;
    } cases[] = {
        {{"-h"}, "Usage: pelorus "},
        {{"--help"}, "Usage: pelorus "},
        {{"--HELP", "-c", "home"}, "Usage: pelorus "},
        {{"-b", "-c", "home", "-h"}, "Usage: pelorus "},  // before batch mode, which would run
        {{"--version"}, "pelorus 18.5 (Build: 2600, 201805260000)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        EXPECT_EQ(Run(c.args), 0);
        EXPECT_EQ(stderrText, "");  // no "graphical interface cannot be started"
        EXPECT_EQ(stdoutText.rfind(c.begins, 0), 0u) << stdoutText;
        EXPECT_FALSE(fs::exists(app / "Logs")) << "a mode was started";
    }
    Run({"-h"});
    for (const char* word : {"-b", "-c NAME", "-f", "-dns", "-del DAYS", "-loglevel L", "status 1",
                             "~/.local/share/pelorus/", "man pelorus"}) {
        EXPECT_NE(stdoutText.find(word), std::string::npos) << word;
    }
}

TEST_F(BinaryTest, HelpAndOptionErrorsFollowTheLanguage) {
    const ScopedEnv language("LANGUAGE", nullptr), all("LC_ALL", nullptr),
        messages("LC_MESSAGES", nullptr), lang("LANG", "de_AT.UTF-8");
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_EQ(stdoutText.rfind("Aufruf: pelorus ", 0), 0u) << stdoutText;
    for (const char* word : {"-b", "-c NAME", "-del TAGE", "Batchmodus", "man pelorus"}) {
        EXPECT_NE(stdoutText.find(word), std::string::npos) << word;
    }
    // An option error too; the record's line after it stays as the log has it.
    EXPECT_EQ(Run({"-b", "-c", "missing", "-del", "x"}), 1);
    EXPECT_NE(stderrText.find("pelorus: -del \"x\": keine Zahl von Tagen"), std::string::npos)
        << stderrText;
    EXPECT_NE(stderrText.find("pelorus: Konfiguration <missing.cfg> nicht vorhanden!"),
              std::string::npos)
        << stderrText;
}

TEST(UserLanguage, GermanOnlyForAGermanLocaleInQtsOrder) {
    const struct {
        const char *language, *all, *messages, *lang;
        bool german;
    } cases[] = {
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", true},
        {nullptr, nullptr, nullptr, "de_CH", true},
        {nullptr, nullptr, nullptr, "de", true},
        {nullptr, nullptr, nullptr, "C", false},
        {nullptr, nullptr, nullptr, "POSIX", false},
        {nullptr, nullptr, nullptr, "en_US.UTF-8", false},
        {nullptr, nullptr, nullptr, "des_XX", false},
        {nullptr, nullptr, nullptr, nullptr, false},
        {"de:en", nullptr, nullptr, "C.UTF-8", true},
        {"en:de", nullptr, nullptr, "de_DE.UTF-8", false},
        {"", "de_AT.UTF-8", nullptr, "en_GB.UTF-8", true},
        {nullptr, nullptr, "en_GB.UTF-8", "de_DE.UTF-8", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language ? c.language : "-") + " " + (c.all ? c.all : "-") +
                     " " + (c.messages ? c.messages : "-") + " " + (c.lang ? c.lang : "-"));
        const ScopedEnv language("LANGUAGE", c.language), all("LC_ALL", c.all),
            messages("LC_MESSAGES", c.messages), lang("LANG", c.lang);
        EXPECT_EQ(UserLanguageIsGerman(), c.german);
    }
}

}  // namespace
}  // namespace pelorus
