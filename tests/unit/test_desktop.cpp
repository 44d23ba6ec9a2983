#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include "core/text.h"
#include "core/work_files.h"
#include "desktop/autostart.h"
#include "desktop/launch.h"
#include "platform/platform.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace pelorus {
namespace {

using test::ReadFile;
using test::ScopedEnv;
using test::TempDir;
using test::WriteFile;
namespace fs = std::filesystem;

// Waits until `path` exists (a detached program writes it), at most 90 s: only
// a fault takes that long, even on a loaded machine.
std::optional<std::string> Awaited(const std::string& path) {
    for (int i = 0; i < 9000; ++i) {
        if (fs::exists(path)) return ReadFile(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

// NUL-separated words, as the recording scripts write them.
std::vector<std::string> Words(const std::string& bytes) {
    std::vector<std::string> words;
    std::size_t start = 0, end;
    while ((end = bytes.find('\0', start)) != std::string::npos) {
        words.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// Whether `fd` turns readable within 90 s.
bool Readable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 90000) == 1;
}

// A script that writes its current directory and arguments to `out`.
void WriteRecorder(const std::string& script, const std::string& out) {
    WriteFile(script,
              "#!/bin/sh\n{ pwd; printf '\\0'; for a in \"$@\"; do printf '%s\\0' \"$a\"; "
              "done; } > '" +
                  out + ".tmp' && mv '" + out + ".tmp' '" + out + "'\n");
    fs::permissions(script, fs::perms::owner_all);
}

bool HaveProgram(const char* name) { return !platform::FindProgram(name).empty(); }

TEST(DesktopEntry, EveryNameReachesTheProgramAsOneArgumentThroughARealLauncher) {
    if (!HaveProgram("gio") || !HaveProgram("desktop-file-validate")) {
        GTEST_SKIP() << "needs gio (libglib2.0-bin) and desktop-file-validate";
    }
    TempDir dir;
    const std::string recorder = dir / "recorder";
    const std::string out = dir / "args";
    WriteRecorder(recorder, out);
    const std::string names[] = {
        "Home",  "My Home",        "say \"hi\"", "$HOME", "`id`",    "back\\slash",
        "100%",  "%c and %%",      "Büro Ärger", "a'b",   "x;y&z|w", "(a) <b> ~c #d *e ?f",
        " lead", "two\\\\slashes",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        fs::remove(out);
        const std::string entry = dir / "entry.desktop";
        ASSERT_EQ(CreateShortcut(recorder, entry, {"-c", name}, "Pelorus (" + name + ")",
                                 dir.path(), "pelorus", 0),
                  0);
        const std::string validate =
            "desktop-file-validate '" + entry + "' > '" + (dir / "validate.txt") + "' 2>&1";
        EXPECT_EQ(std::system(validate.c_str()), 0) << *ReadFile(dir / "validate.txt") << "\n"
                                                    << *ReadFile(entry);
        const std::string launch = "gio launch '" + entry + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(launch.c_str()), 0) << *ReadFile(entry);
        const auto recorded = Awaited(out);
        ASSERT_TRUE(recorded) << "the launcher did not start the program";
        EXPECT_EQ(Words(*recorded), (std::vector<std::string>{dir.path() + "\n", "-c", name}));
    }
}

// What a session makes of the entry at log-on, here through GLib's loader of
// desktop entries, which GNOME's session uses: an entry whose program is gone
// (the package removed) is no entry at all, and starts nothing.
TEST(DesktopEntry, AnEntryWhoseProgramIsGoneIsSkippedAtLogOn) {
    const std::string load =
        "/usr/bin/python3 -c \"import sys, gi; gi.require_version('Gio', '2.0'); "
        "from gi.repository import Gio; "
        "sys.exit(Gio.DesktopAppInfo.new_from_filename(sys.argv[1]) is None)\" ";
    if (std::system((load + "/dev/null 2>/dev/null; test $? -le 1").c_str()) != 0)
        GTEST_SKIP() << "needs Debian's python3 with python3-gi";
    TempDir dir;
    const std::string program = dir / "pelorus";
    WriteRecorder(program, dir / "args");
    const std::string entry = dir / "pelorus_home.desktop";
    ASSERT_EQ(
        CreateShortcut(program, entry, {"-c", "home"}, "Pelorus (home)", dir.path(), "pelorus", 0),
        0);
    EXPECT_EQ(std::system((load + "'" + entry + "'").c_str()), 0) << "installed";
    fs::remove(program);
    EXPECT_NE(std::system((load + "'" + entry + "'").c_str()), 0) << "removed";
}

TEST(DesktopEntry, HoldsTheKeysOfAnApplicationEntry) {
    const std::string text = DesktopEntryText("/opt/pelorus/pelorus", {"-c", "Home"},
                                              "Pelorus (Home)", "/opt/pelorus/", "pelorus");
    EXPECT_EQ(text,
              "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Pelorus (Home)\n"
              "Comment=Pelorus (Home)\nTryExec=/opt/pelorus/pelorus\n"
              "Exec=/opt/pelorus/pelorus -c Home\nPath=/opt/pelorus/\n"
              "Icon=pelorus\nTerminal=false\n");
    // Quoted with escapes, then every backslash doubled as Exec is a string value.
    EXPECT_NE(
        DesktopEntryText("/p", {"a\"b\\c"}, "d", "/", "i").find("Exec=/p \"a\\\\\"b\\\\\\\\c\""),
        std::string::npos);
}

class AutostartTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = config.path() + "/autostart/";
        const std::string exe = platform::ExecutablePath();
        stem = exe.substr(exe.find_last_of('/') + 1);
    }
    std::string Link(const std::string& name) const {
        return folder + stem + "_" + name + ".desktop";
    }

    TempDir config;
    TempDir app;
    ScopedEnv xdg{"XDG_CONFIG_HOME", config.path()};
    std::string folder, stem;
};

TEST_F(AutostartTest, PathsFollowTheExecutableAndTheName) {
    EXPECT_EQ(GetSpecialFolder(CSIDL_STARTUP), folder);
    EXPECT_EQ(GetSpecialFolder(5), "");
    EXPECT_EQ(AutostartLinkPath("Home"), Link("Home"));
    EXPECT_EQ(AutostartLinkPath("My Home"), Link("My Home"));
    EXPECT_EQ(AutostartLinkPath(""), folder + stem + ".desktop");
    // A shared configuration's name cannot lead out of the autostart folder.
    EXPECT_EQ(AutostartLinkPath("../../x"), Link(".._.._x"));
}

TEST_F(AutostartTest, TheToggleCreatesAndDeletesTheEntryOfTheConfigurationsName) {
    const CommandReply made = ToggleAutostart("My Home");
    EXPECT_EQ(made.status, "Autostart aktiviert");
    EXPECT_EQ(made.warning, "");
    const auto entry = ReadFile(Link("My Home"));
    ASSERT_TRUE(entry);
    EXPECT_NE(entry->find("\nExec=" + platform::ExecutablePath() + " -c \"My Home\"\n"),
              std::string::npos)
        << *entry;
    EXPECT_NE(entry->find("\nName=Pelorus (My Home)\n"), std::string::npos);
    EXPECT_NE(entry->find("\nPath=" + fs::current_path().string() + "/\n"), std::string::npos);

    EXPECT_TRUE(IsAutostartActive("My Home"));
    EXPECT_FALSE(IsAutostartActive("Other"));

    const CommandReply deleted = ToggleAutostart("My Home");
    EXPECT_EQ(deleted.status, "Autostart deaktiviert");
    EXPECT_EQ(deleted.warning, "");
    EXPECT_FALSE(fs::exists(Link("My Home")));
    EXPECT_FALSE(IsAutostartActive("My Home"));
}

TEST_F(AutostartTest, TheFolderIsMadePrivateAndOneOthersMayWriteIsNotUsed) {
    const mode_t umask = ::umask(0);
    EXPECT_TRUE(ToggleAutostart("Home").done);
    ::umask(umask);
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_TRUE(ToggleAutostart("Home").done);

    // Another user could swap the entry there for one that starts their program.
    for (const std::string& shared : {folder, config.path()}) {
        SCOPED_TRACE(shared);
        ::chmod(shared.c_str(), 0777);
        EXPECT_EQ(ToggleAutostart("Home").status,
                  folder + " ist für andere Benutzer beschreibbar, Autostart nicht aktiviert!");
        EXPECT_FALSE(fs::exists(Link("Home")));
        ::chmod(shared.c_str(), 0700);
    }
}

TEST_F(AutostartTest, TheEntryStartsWhereMinusCFindsTheConfiguration) {
    // Started from elsewhere (scripts/run.sh starts build/pelorus from the
    // source folder), saving put Home.cfg into the current directory.
    test::ScopedCurrentDir cd(app.path());
    EXPECT_TRUE(ToggleAutostart("Home").done);
    EXPECT_NE(ReadFile(Link("Home"))->find("\nPath=" + app.dir() + "\n"), std::string::npos);
}

TEST_F(AutostartTest, AnEmptyNameIsRefusedWithAMessage) {
    const CommandReply reply = ToggleAutostart("");
    EXPECT_EQ(reply.warning, "Erstelle zuerst eine Konfiguration.");
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(reply.status, "");
}

TEST_F(AutostartTest, AnythingAtThePathCountsAsActive) {
    fs::create_directories(folder);
    WriteFile(Link("Home"), "");
    EXPECT_TRUE(IsAutostartActive("Home"));
    EXPECT_TRUE(ToggleAutostart("Home").done);  // a zero-byte file is deleted like an entry
    EXPECT_FALSE(IsAutostartActive("Home"));

    fs::create_directory(Link("Home"));
    EXPECT_TRUE(IsAutostartActive("Home"));
    // A folder cannot be deleted: the status follows the branch.
    EXPECT_EQ(ToggleAutostart("Home").status, "Autostart deaktiviert");
    EXPECT_TRUE(IsAutostartActive("Home"));
}

// LaunchExternal and OpenTarget with a stand-in for xdg-open first on PATH.
class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(bin / "");
        WriteRecorder(bin / "xdg-open", opened);
        fs::create_directory(work / "Logs");
    }
    std::optional<std::vector<std::string>> Opened() {
        auto recorded = Awaited(opened);
        if (!recorded) return std::nullopt;
        fs::remove(opened);
        auto words = Words(*recorded);
        words.erase(words.begin());  // the current directory
        return words;
    }

    TempDir bin;
    TempDir work;
    std::string opened = work / "opened";
    ScopedEnv path{"PATH", bin.path() + ":" + std::getenv("PATH")};
    Config config;
};

TEST_F(LaunchTest, EachKindHandsItsTargetOverAsOneArgument) {
    const std::string url = "https://pelorus.example.org/pelorus/?a=1&b=$(id) `x`";
    EXPECT_TRUE(LaunchExternal("Internet", url).done);
    EXPECT_EQ(Opened(), std::vector<std::string>{url});
    EXPECT_TRUE(LaunchExternal("Explorer", work.dir()).done);
    EXPECT_EQ(Opened(), std::vector<std::string>{work.dir()});

    // Kinds match exactly.
    for (const char* kind : {"internet", "Browser"}) {
        const CommandReply reply = LaunchExternal(kind, url);
        EXPECT_FALSE(reply.done) << kind;
        EXPECT_EQ(reply.warning, "") << kind;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(opened));
}

TEST_F(LaunchTest, TheLogFileMustExistAndTheNameBeFilledIn) {
    LogOpening opening = OpenLogFile(work.dir(), config);
    EXPECT_FALSE(opening.watch);
    EXPECT_EQ(opening.reply.warning,
              "Fülle zuerst die Felder aus, oder lade eine Konfiguration :-)");

    config.name = "Home";
    opening = OpenLogFile(work.dir(), config);
    EXPECT_FALSE(opening.watch);
    EXPECT_EQ(opening.reply.warning, "Die Datei <Home_" + DateStamp() +
                                         ".txt> existiert nicht! (Es wurde heute noch kein Update "
                                         "an den DynDNS Server übermittelt)");

    WriteFile(WorkPathsFor(work.dir(), config).logFile, "x");
    opening = OpenLogFile(work.dir(), config);
    std::optional<OpenerWatch>& watch = opening.watch;
    ASSERT_TRUE(watch);
    EXPECT_EQ(Opened(), std::vector<std::string>{work.dir() + "Logs/Home_" + DateStamp() + ".txt"});
    EXPECT_EQ(opening.reply.warning, "");
    ASSERT_TRUE(Readable(watch->opener.Descriptor()));
    EXPECT_EQ(OpenerEndedText(*watch), "");
}

TEST_F(LaunchTest, NothingGivenIsEverRunItselfAndNoZombieIsLeft) {
    // In a folder someone else filled: a program at the donation link's exact
    // text (a relative path on Linux), and an executable log file.
    const std::string donation =
        "https://donate.example.org/cgi-bin/"
        "webscr?cmd=_donations&business=pelorus%40example.org&lc=DE&no_note=0&currency_code=EUR&"
        "bn=Pelorus_Donate_EUR";
    const std::string ran = work / "ran";
    test::ScopedCurrentDir cd(work.path());
    fs::create_directories(fs::path(donation).parent_path());
    WriteRecorder(donation, ran);
    ASSERT_TRUE(platform::IsExecutableFile(donation));
    const std::string log = work.dir() + "Logs/home_" + DateStamp() + ".txt";
    WriteRecorder(log, ran);
    const std::string program = work / "program";
    WriteRecorder(program, ran);

    for (const std::string& target : {donation, log, program}) {
        SCOPED_TRACE(target);
        EXPECT_TRUE(OpenTarget(target));
        EXPECT_EQ(Opened(), std::vector<std::string>{target});
        // Nothing was left to reap: the opener is not our child.
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    }
    EXPECT_TRUE(LaunchExternal("Internet", donation).done);
    EXPECT_EQ(Opened(), std::vector<std::string>{donation});
    EXPECT_TRUE(LaunchExternal("Texteditor", log).done);
    EXPECT_EQ(Opened(), std::vector<std::string>{log});
    // The opener ran after each: had a target run, it would have written first.
    EXPECT_FALSE(fs::exists(ran));
}

TEST_F(LaunchTest, WithoutAnOpenerNothingHappens) {
    ScopedEnv empty("PATH", work.path());
    EXPECT_FALSE(OpenTarget("https://pelorus.example.org/"));
}

// The opener runs detached; how it ended is learnt later, and only a failure
// is said.
TEST_F(LaunchTest, AnOpenerThatEndsWithAFailureIsSaidInTheStatus) {
    config.name = "Home";
    WriteFile(WorkPathsFor(work.dir(), config).logFile, "x");
    const std::string file = "<Home_" + DateStamp() + ".txt>";
    const struct {
        const char* script;
        std::string text;
    } cases[] = {
        {"exit 0", ""},
        {"echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3",
         "Kein Programm zum Öffnen von " + file + " gefunden (xdg-open)!"},
        {"exit 4", "Die Datei " + file + " konnte nicht geöffnet werden (xdg-open: 4)!"},
        {"kill -TERM $$", "Die Datei " + file + " konnte nicht geöffnet werden (xdg-open: 143)!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        WriteFile(bin / "xdg-open", std::string("#!/bin/sh\n") + c.script + "\n");
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        LogOpening opening = OpenLogFile(work.dir(), config);
        std::optional<OpenerWatch>& watch = opening.watch;
        ASSERT_TRUE(watch);
        EXPECT_EQ(opening.reply.status, "");  // nothing known yet
        ASSERT_TRUE(Readable(watch->opener.Descriptor()));
        EXPECT_EQ(OpenerEndedText(*watch), c.text);
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // no zombie
    }
}

// The watcher lives as long as the opener, maybe beyond the program: it must
// hold nothing of ours, such as the instance lock or a connection.
TEST_F(LaunchTest, TheOpenersWatcherKeepsNoDescriptorOfOurs) {
    config.name = "Home";
    WriteFile(WorkPathsFor(work.dir(), config).logFile, "x");
    const std::string release = work / "release";
    WriteFile(bin / "xdg-open",
              "#!/bin/sh\nwhile [ ! -e '" + release + "' ]; do sleep 0.05; done\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    int ours[2];
    ASSERT_EQ(::pipe(ours), 0);
    LogOpening opening = OpenLogFile(work.dir(), config);
    std::optional<OpenerWatch>& watch = opening.watch;
    ASSERT_TRUE(watch);
    ::close(ours[1]);
    // Only a copy of the write end in the watcher would keep this from ending.
    const bool ended = Readable(ours[0]);
    WriteFile(release, "");
    ASSERT_TRUE(ended);
    char byte;
    EXPECT_EQ(::read(ours[0], &byte, 1), 0);
    ::close(ours[0]);
    ASSERT_TRUE(Readable(watch->opener.Descriptor()));
    EXPECT_EQ(OpenerEndedText(*watch), "");
}

TEST_F(LaunchTest, WithoutAnOpenerTheLogSaysSoInTheStatus) {
    config.name = "Home";
    const std::string log = WorkPathsFor(work.dir(), config).logFile;
    WriteFile(log, "x");
    // No xdg-open on PATH, and one that cannot be started.
    ScopedEnv empty("PATH", work.path());
    const std::string said =
        "Kein Programm zum Öffnen von <Home_" + DateStamp() + ".txt> gefunden (xdg-open)!";
    LogOpening opening = OpenLogFile(work.dir(), config);
    EXPECT_FALSE(opening.watch);
    EXPECT_EQ(opening.reply.status, said);
    EXPECT_EQ(opening.reply.warning, "");
    WriteFile(work / "xdg-open", "#!/nonexistent/interpreter\n");
    fs::permissions(work / "xdg-open", fs::perms::owner_all);
    opening = OpenLogFile(work.dir(), config);
    EXPECT_FALSE(opening.watch);
    EXPECT_EQ(opening.reply.status, said);
    EXPECT_EQ(opening.reply.warning, "");
}

}  // namespace
}  // namespace pelorus
