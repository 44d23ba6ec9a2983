#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <regex>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>

#include "core/text.h"
#include "core/work_files.h"
#include "support/fake_frontend.h"
#include "support/temp_dir.h"

namespace pelorus {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;
namespace fs = std::filesystem;

class WorkFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(app / "Logs");
        fs::create_directory(app / "IP");
        state.runMode = RunMode::Batch;
        state.appDir = app.dir();
        state.configName = "home";
        state.hostName = "myhost.example";
        ComputeWorkPaths(state);
    }

    std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        const auto content = ReadFile(state.logFilePath);
        if (!content) return lines;
        std::size_t pos = 0, end;
        while ((end = content->find("\r\n", pos)) != std::string::npos) {
            lines.push_back(content->substr(pos, end - pos));
            pos = end + 2;
        }
        EXPECT_EQ(pos, content->size()) << "last record not ended by CR LF";
        return lines;
    }

    TempDir app;
    AppState state;
};

TEST_F(WorkFilesTest, PathsFollowAppDirNameHostAndDate) {
    EXPECT_EQ(state.logsDir, app.dir() + "Logs/");
    EXPECT_EQ(state.logFilePath, app.dir() + "Logs/home_" + DateStamp() + ".txt");
    EXPECT_EQ(state.lastIpFilePath, app.dir() + "IP/myhost.example_ip");
    state.hostName.clear();
    ComputeWorkPaths(state);
    EXPECT_EQ(state.lastIpFilePath, app.dir() + "IP/_ip");
}

TEST_F(WorkFilesTest, NamesNeverLeadOutOfTheWorkingFolders) {
    const struct {
        std::string name, stem;
    } cases[] = {
        {"../../x", ".._.._x"}, {"a/b", "a_b"}, {"/etc/passwd", "_etc_passwd"},
        {"..", "__"},           {".", "_"},     {"...", "___"},
        {"a..b", "a..b"},       {"..a", "..a"}, {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SafeFileStem(c.name), c.stem);
        state.configName = c.name;
        state.hostName = c.name;
        ComputeWorkPaths(state);
        EXPECT_EQ(state.logFilePath, app.dir() + "Logs/" + c.stem + "_" + DateStamp() + ".txt");
        EXPECT_EQ(state.lastIpFilePath, app.dir() + "IP/" + c.stem + "_ip");
    }
    // Every operation goes through those paths: nothing appears outside the folders.
    state.hostName = "../../x";
    state.configName = "../../x";
    ComputeWorkPaths(state);
    state.onlineIp = "1.2.3.4";
    StoreLastIp(state);
    AppendLogLine(state, "Modus: Batch | x");
    EXPECT_TRUE(fs::exists(app / "IP/.._.._x_ip"));
    EXPECT_TRUE(fs::exists(app / ("Logs/.._.._x_" + DateStamp() + ".txt")));
    ClearLastIp(state);
    EXPECT_FALSE(fs::exists(app / "IP/.._.._x_ip"));
    EXPECT_FALSE(fs::exists(fs::path(app.path()).parent_path().parent_path() / "x_ip"));
}

TEST_F(WorkFilesTest, RecordsAreAppendedWithStampOnlyForStatusLines) {
    AppendLogLine(state, "Modus: Batch | first");
    AppendLogLine(state, "plain text");
    AppendLogLine(state, "Modus: Batch | third");
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 3u);
    const std::regex stamped(R"(\[\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}:\d{2}\] Modus: Batch \| first)");
    EXPECT_TRUE(std::regex_match(lines[0], stamped)) << lines[0];
    EXPECT_EQ(lines[1], "plain text");
    EXPECT_EQ(lines[2].substr(22), "Modus: Batch | third");
}

TEST_F(WorkFilesTest, GuiModeTakesTheNameFieldButKeepsTheComputedFile) {
    test::FakeFrontend ui;
    ui.fields[FormField::Name] = "typed";
    state.frontend = &ui;
    state.runMode = RunMode::Gui;
    AppendLogLine(state, "Modus: GUI");
    EXPECT_EQ(state.configName, "typed");
    EXPECT_EQ(LogLines().size(), 1u);
}

TEST_F(WorkFilesTest, MissingLogsFolderLosesTheRecordSilently) {
    fs::remove(app / "Logs");
    EXPECT_FALSE(AppendLogLine(state, "Modus: lost"));
    EXPECT_FALSE(fs::exists(app / "Logs"));
}

TEST_F(WorkFilesTest, ConcurrentAppendsLoseAndMixNoRecord) {
    constexpr int kProcesses = 4;
    constexpr int kRecords = 500;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (int r = 0; r < kRecords; ++r) {
                AppendLogLine(state, "Modus: process " + std::to_string(p) + " record " +
                                         std::to_string(r) + " " + std::string(200, 'x'));
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) ::waitpid(pid, nullptr, 0);

    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kProcesses * kRecords));
    const std::regex whole(R"(\[[^\]]+\] Modus: process (\d) record (\d+) x{200})");
    std::vector<std::vector<bool>> seen(kProcesses, std::vector<bool>(kRecords));
    for (const auto& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
        seen[std::stoul(m[1])][std::stoul(m[2])] = true;
    }
    for (const auto& process : seen) {
        for (bool s : process) EXPECT_TRUE(s);
    }
}

TEST_F(WorkFilesTest, AppendWaitsForALockHeldBriefly) {
    WriteFile(state.logFilePath, "");
    const int fd = ::open(state.logFilePath.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fd);  // the lock belongs to the parent's open file alone
        AppendLogLine(state, "Modus: waited");
        ::_exit(0);
    }
    ::usleep(400 * 1000);
    EXPECT_EQ(*ReadFile(state.logFilePath), "") << "appended past the lock";
    ::close(fd);  // releases the lock
    ::waitpid(pid, nullptr, 0);
    ASSERT_EQ(LogLines().size(), 1u);
}

TEST_F(WorkFilesTest, APipeInPlaceOfTheLogOrLastIpFileDoesNotHang) {
    ASSERT_EQ(::mkfifo(state.logFilePath.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(state.lastIpFilePath.c_str(), 0600), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(5);  // a hang ends the child by a signal, which fails the test
        AppendLogLine(state, "Modus: nowhere");
        ReadLastIp(state);
        ::_exit(state.lastIp.empty() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(WorkFilesTest, LastIpOfAHostNameNearTheLengthLimitIsStored) {
    state.hostName = std::string(249, 'h');  // "_ip" makes 252 of the 255 bytes a name may have
    ComputeWorkPaths(state);
    state.onlineIp = "1.2.3.4";
    StoreLastIp(state);
    ReadLastIp(state);
    EXPECT_EQ(state.lastIp, "1.2.3.4");
}

TEST_F(WorkFilesTest, LastIpIsStoredExactlyAndReadAsFirstLine) {
    state.onlineIp = "100.100.100.100";
    StoreLastIp(state);
    state.onlineIp = "1.2.3.4";
    StoreLastIp(state);
    EXPECT_EQ(*ReadFile(state.lastIpFilePath), "1.2.3.4");
    ReadLastIp(state);
    EXPECT_EQ(state.lastIp, "1.2.3.4");

    WriteFile(state.lastIpFilePath, "5.6.7.8\r\nrest");
    ReadLastIp(state);
    EXPECT_EQ(state.lastIp, "5.6.7.8");

    fs::remove(state.lastIpFilePath);
    ReadLastIp(state);
    EXPECT_EQ(state.lastIp, "");
}

TEST_F(WorkFilesTest, AReadOnlyLogIsLeftAloneEvenForRoot) {
    WriteFile(state.logFilePath, "kept\r\n");
    fs::permissions(state.logFilePath, fs::perms::owner_read | fs::perms::group_read);
    EXPECT_FALSE(AppendLogLine(state, "Modus: Batch | lost"));
    EXPECT_EQ(*ReadFile(state.logFilePath), "kept\r\n");
}

TEST_F(WorkFilesTest, ReadOnlyLastIpFileKeepsItsAddress) {
    WriteFile(state.lastIpFilePath, "1.2.3.4");
    fs::permissions(state.lastIpFilePath, fs::perms::owner_read);
    state.onlineIp = "5.6.7.8";
    StoreLastIp(state);
    EXPECT_EQ(*ReadFile(state.lastIpFilePath), "1.2.3.4");
}

// A last-IP file the user may write, in an "IP" folder the user may not: the
// address is written in place, and the file keeps its owner and mode.
TEST_F(WorkFilesTest, LastIpIsWrittenInPlaceInAFolderTheUserCannotWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    fs::permissions(app.path(), fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(app / "IP",
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    WriteFile(state.lastIpFilePath, "100.100.100.100");
    ::chmod(state.lastIpFilePath.c_str(), 0646);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(2);
        state.onlineIp = "1.2.3.4";
        StoreLastIp(state);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(*ReadFile(state.lastIpFilePath), "1.2.3.4");
    struct stat st {};
    ASSERT_EQ(::stat(state.lastIpFilePath.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0646u);
}

// What another user could have prepared: a link in a file's place, a link in
// a folder's place, a folder others may write, a folder of someone else's.
// Nothing outside is read, written or removed, and the folders get no file.
TEST_F(WorkFilesTest, FilesAreNeverReachedThroughALinkOrInAFolderOfSomeoneElse) {
    TempDir outside;
    const std::string victim = outside / "victim";
    const struct {
        const char* what;
        std::function<void()> plant;
        bool needsRoot;
    } cases[] = {
        {"links in the files' places",
         [&] {
             fs::create_symlink(victim, state.lastIpFilePath);
             fs::create_symlink(victim, state.logFilePath);
         },
         false},
        {"links in the folders' places",
         [&] {
             for (const char* name : {"IP", "Logs"}) {
                 fs::remove(app / name);
                 fs::create_symlink(outside.path(), app / name);
             }
         },
         false},
        {"folders others may write",
         [&] {
             for (const char* name : {"IP", "Logs"}) ::chmod((app / name).c_str(), 0777);
         },
         false},
        {"folders group members may write",
         [&] {
             for (const char* name : {"IP", "Logs"}) ::chmod((app / name).c_str(), 0770);
         },
         false},
        {"folders of another user",
         [&] {
             const passwd* nobody = ::getpwnam("nobody");
             ASSERT_NE(nobody, nullptr);
             for (const char* name : {"IP", "Logs"})
                 ASSERT_EQ(::chown((app / name).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0) continue;
        for (const char* name : {"IP", "Logs"}) {
            fs::remove_all(app / name);
            fs::create_directory(app / name);
            ::chmod((app / name).c_str(), 0700);
        }
        WriteFile(victim, "secret key\n");
        for (const std::string& name :
             {std::string("myhost.example_ip"), "home_" + DateStamp() + ".txt"})
            WriteFile(outside / name, "secret key\n");
        c.plant();

        ReadLastIp(state);
        EXPECT_EQ(state.lastIp, "");
        state.onlineIp = "1.2.3.4";
        StoreLastIp(state);
        EXPECT_FALSE(AppendLogLine(state, "Modus: Batch | record"));
        ClearLastIp(state);
        for (const auto& entry : fs::directory_iterator(outside.path()))
            EXPECT_EQ(*ReadFile(entry.path()), "secret key\n") << entry.path();
        if (fs::is_symlink(app / "IP")) continue;
        for (const char* name : {"IP", "Logs"}) {
            for (const auto& entry : fs::directory_iterator(app / name))
                EXPECT_TRUE(fs::is_symlink(entry.symlink_status())) << entry.path();
        }
    }
}

TEST_F(WorkFilesTest, NewWorkingFilesAreTheOwnersAlone) {
    const mode_t umask = ::umask(022);
    state.onlineIp = "1.2.3.4";
    StoreLastIp(state);
    EXPECT_TRUE(AppendLogLine(state, "Modus: Batch | record"));
    ::umask(umask);
    for (const std::string& path : {state.lastIpFilePath, state.logFilePath}) {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
    }
}

TEST_F(WorkFilesTest, StoreWithoutIpFolderDoesNothing) {
    fs::remove(app / "IP");
    state.onlineIp = "1.2.3.4";
    StoreLastIp(state);
    EXPECT_FALSE(fs::exists(app / "IP"));
}

TEST_F(WorkFilesTest, ClearDeletesEvenAReadOnlyLastIpFile) {
    WriteFile(state.lastIpFilePath, "1.2.3.4");
    fs::permissions(state.lastIpFilePath, fs::perms::owner_read);
    state.lastIp = "1.2.3.4";
    ClearLastIp(state);
    EXPECT_EQ(state.lastIp, "");
    EXPECT_FALSE(fs::exists(state.lastIpFilePath));
}

TEST_F(WorkFilesTest, LastIpv6LivesBesideTheIpv4FileAndClearForgetsBoth) {
    EXPECT_EQ(state.lastIp6FilePath, app.dir() + "IP/myhost.example_ip6");
    WriteFile(state.lastIp6FilePath, "2a01:4f8:10:20::100");
    ::chmod(state.lastIp6FilePath.c_str(), 0640);
    state.onlineIp6 = "2a01:4f8::1";
    StoreLastIp6(state);
    EXPECT_EQ(*ReadFile(state.lastIp6FilePath), "2a01:4f8::1");
    struct stat st {};
    ASSERT_EQ(::stat(state.lastIp6FilePath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    WriteFile(state.lastIp6FilePath, "2a01:4f8::2\nrest");
    ReadLastIp6(state);
    EXPECT_EQ(state.lastIp6, "2a01:4f8::2");

    state.onlineIp = "1.2.3.4";
    StoreLastIp(state);
    ClearLastIp(state);
    EXPECT_EQ(state.lastIp6, "");
    EXPECT_FALSE(fs::exists(state.lastIpFilePath));
    EXPECT_FALSE(fs::exists(state.lastIp6FilePath));
}

TEST(ParseRetentionDays, NegativeOrNumberlessValuesAreNoNumberOfDays) {
    const struct {
        const char* text;
        std::optional<std::int64_t> days;
    } cases[] = {
        {"5", 5},
        {" +7 days", 7},
        {"0", 0},
        {"-0", 0},
        {"$1F", 31},
        {"$1f", 31},
        {"%101", 5},
        {"-5", std::nullopt},
        {"-$1F", std::nullopt},
        {"xyz", std::nullopt},
        {"", std::nullopt},
        {"$", std::nullopt},
        {"%2", std::nullopt},
        {"$G", std::nullopt},
        {"99999999999999999999", std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseRetentionDays(c.text), c.days) << '"' << c.text << '"';
    }
}

class PruneOldLogsTest : public ::testing::Test {
protected:
    // A file whose last write lies `age` seconds in the past.
    void MakeLog(const std::string& name, std::int64_t ageSeconds) {
        const std::string path = logs / name;
        WriteFile(path, "x");
        const std::time_t when = std::time(nullptr) - static_cast<std::time_t>(ageSeconds);
        const timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    bool Exists(const std::string& name) { return fs::exists(logs / name); }

    TempDir logs;
};

TEST_F(PruneOldLogsTest, DeletesOnlyFilesOlderThanTheLimit) {
    // A margin of seconds: the clock moves on between setting the time and pruning.
    MakeLog("home_exact.txt", 2 * 86400 - 5);
    MakeLog("home_older.txt", 2 * 86400 + 5);
    MakeLog("HOME_UPPER.TXT", 3 * 86400);
    MakeLog("home_office_20180526.txt", 3 * 86400);
    MakeLog("other_20180526.txt", 3 * 86400);
    MakeLog("home_readonly.txt", 3 * 86400);
    fs::permissions(logs / "home_readonly.txt", fs::perms::owner_read);
    fs::create_directory(logs / "home_folder.txt");
    PruneOldLogs(logs.path(), "home_*.txt", 2);
    EXPECT_TRUE(Exists("home_exact.txt"));
    EXPECT_FALSE(Exists("home_older.txt"));
    EXPECT_FALSE(Exists("HOME_UPPER.TXT"));
    EXPECT_FALSE(Exists("home_office_20180526.txt"));  // shares the name's prefix
    EXPECT_TRUE(Exists("other_20180526.txt"));
    EXPECT_TRUE(Exists("home_readonly.txt"));
    EXPECT_TRUE(Exists("home_folder.txt"));
}

TEST_F(PruneOldLogsTest, BoundaryIsExactToTheSecond) {
    // The age is whole seconds; find a moment early in a second so that the
    // check runs within the same second as the set-up.
    while (std::chrono::system_clock::now().time_since_epoch() % std::chrono::seconds(1) >
           std::chrono::milliseconds(200)) {
        ::usleep(10 * 1000);
    }
    MakeLog("home_a.txt", 86400);
    MakeLog("home_b.txt", 86401);
    PruneOldLogs(logs.dir(), "home_*.txt", 1);
    EXPECT_TRUE(Exists("home_a.txt"));
    EXPECT_FALSE(Exists("home_b.txt"));
}

TEST_F(PruneOldLogsTest, ZeroDaysAndHugeLimits) {
    MakeLog("home_1.txt", 1);
    MakeLog("home_old.txt", 29999LL * 86400);
    PruneOldLogs(logs.path(), "home_*.txt", 30000);
    EXPECT_TRUE(Exists("home_1.txt"));
    EXPECT_TRUE(Exists("home_old.txt"));
    PruneOldLogs(logs.path(), "home_*.txt", std::numeric_limits<std::int64_t>::max());
    EXPECT_TRUE(Exists("home_old.txt"));
    PruneOldLogs(logs.path(), "home_*.txt", 0);
    EXPECT_FALSE(Exists("home_1.txt"));
    EXPECT_FALSE(Exists("home_old.txt"));
}

TEST_F(PruneOldLogsTest, LetterCaseDoesNotCountForAnyLetter) {
    MakeLog("Büro_1.txt", 3 * 86400);
    MakeLog("BÜRO_2.txt", 3 * 86400);
    MakeLog("Ärger_1.txt", 3 * 86400);
    MakeLog("bureau_1.txt", 3 * 86400);
    MakeLog("b\xfcro_latin1.txt", 3 * 86400);  // not UTF-8: never a name we wrote
    PruneOldLogs(logs.path(), "BÜRO_*.txt", 1);
    EXPECT_FALSE(Exists("Büro_1.txt"));
    EXPECT_FALSE(Exists("BÜRO_2.txt"));
    EXPECT_TRUE(Exists("Ärger_1.txt"));
    EXPECT_TRUE(Exists("bureau_1.txt"));
    EXPECT_TRUE(Exists("b\xfcro_latin1.txt"));
    PruneOldLogs(logs.path(), "ärger_?.TXT", 1);
    EXPECT_FALSE(Exists("Ärger_1.txt"));
}

TEST_F(PruneOldLogsTest, BracketsInANameAreNoWildcards) {
    MakeLog("a[1]_x.txt", 3 * 86400);
    MakeLog("a1_x.txt", 3 * 86400);
    PruneOldLogs(logs.path(), "a[1]_*.txt", 1);
    EXPECT_FALSE(Exists("a[1]_x.txt"));
    EXPECT_TRUE(Exists("a1_x.txt"));
}

}  // namespace
}  // namespace pelorus
