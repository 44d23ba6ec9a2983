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
#include "platform/platform.h"
#include "support/temp_dir.h"

namespace pelorus {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;
namespace fs = std::filesystem;

Config NamedConfig(const std::string& name, const std::string& host) {
    Config config;
    config.name = name;
    config.host = host;
    return config;
}

class WorkFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(app / "Logs");
        fs::create_directory(app / "IP");
        paths = WorkPathsFor(app.dir(), config);
    }

    std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        const auto content = ReadFile(paths.logFile);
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
    Config config = NamedConfig("home", "myhost.example");
    WorkPaths paths;
};

TEST_F(WorkFilesTest, PathsFollowAppDirNameHostAndDate) {
    EXPECT_EQ(paths.logsDir, app.dir() + "Logs/");
    EXPECT_EQ(paths.logFile, app.dir() + "Logs/home_" + DateStamp() + ".txt");
    EXPECT_EQ(paths.lastIp, app.dir() + "IP/myhost.example_ip");
    EXPECT_EQ(paths.lastIp6, app.dir() + "IP/myhost.example_ip6");
    EXPECT_EQ(paths.hold, app.dir() + "IP/myhost.example_hold");
    EXPECT_EQ(paths.refusal, app.dir() + "IP/myhost.example_refused");
    EXPECT_EQ(paths.lastRequest, app.dir() + "IP/myhost.example_sent");
    config.host.clear();
    EXPECT_EQ(WorkPathsFor(app.dir(), config).lastIp, app.dir() + "IP/_ip");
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
        const WorkPaths named = WorkPathsFor(app.dir(), NamedConfig(c.name, c.name));
        EXPECT_EQ(named.logFile, app.dir() + "Logs/" + c.stem + "_" + DateStamp() + ".txt");
        EXPECT_EQ(named.lastIp, app.dir() + "IP/" + c.stem + "_ip");
    }
    // Every operation goes through those paths: nothing appears outside the folders.
    paths = WorkPathsFor(app.dir(), NamedConfig("../../x", "../../x"));
    StoreLastAddress(paths.lastIp, "1.2.3.4");
    AppendLogLine(paths.logFile, "Modus: Batch | x");
    EXPECT_TRUE(fs::exists(app / "IP/.._.._x_ip"));
    EXPECT_TRUE(fs::exists(app / ("Logs/.._.._x_" + DateStamp() + ".txt")));
    DeleteLastAddress(paths.lastIp);
    EXPECT_FALSE(fs::exists(app / "IP/.._.._x_ip"));
    EXPECT_FALSE(fs::exists(fs::path(app.path()).parent_path().parent_path() / "x_ip"));
}

TEST_F(WorkFilesTest, RecordsAreAppendedWithStampOnlyForStatusLines) {
    AppendLogLine(paths.logFile, "Modus: Batch | first");
    AppendLogLine(paths.logFile, "plain text");
    AppendLogLine(paths.logFile, "Modus: Batch | third");
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 3u);
    const std::regex stamped(R"(\[\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}:\d{2}\] Modus: Batch \| first)");
    EXPECT_TRUE(std::regex_match(lines[0], stamped)) << lines[0];
    EXPECT_EQ(lines[1], "plain text");
    EXPECT_EQ(lines[2].substr(22), "Modus: Batch | third");
}

TEST_F(WorkFilesTest, MissingLogsFolderLosesTheRecordSilently) {
    fs::remove(app / "Logs");
    EXPECT_FALSE(AppendLogLine(paths.logFile, "Modus: lost"));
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
                AppendLogLine(paths.logFile, "Modus: process " + std::to_string(p) + " record " +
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
    WriteFile(paths.logFile, "");
    const int fd = ::open(paths.logFile.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fd);  // the lock belongs to the parent's open file alone
        AppendLogLine(paths.logFile, "Modus: waited");
        ::_exit(0);
    }
    ::usleep(400 * 1000);
    EXPECT_EQ(*ReadFile(paths.logFile), "") << "appended past the lock";
    ::close(fd);  // releases the lock
    ::waitpid(pid, nullptr, 0);
    ASSERT_EQ(LogLines().size(), 1u);
}

TEST_F(WorkFilesTest, APipeInPlaceOfTheLogOrLastIpFileDoesNotHang) {
    ASSERT_EQ(::mkfifo(paths.logFile.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(paths.lastIp.c_str(), 0600), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(5);  // a hang ends the child by a signal, which fails the test
        AppendLogLine(paths.logFile, "Modus: nowhere");
        ::_exit(ReadLastAddress(paths.lastIp).empty() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(WorkFilesTest, LastIpOfAHostNameNearTheLengthLimitIsStored) {
    // "_ip" makes 252 of the 255 bytes a name may have.
    paths = WorkPathsFor(app.dir(), NamedConfig("home", std::string(249, 'h')));
    StoreLastAddress(paths.lastIp, "1.2.3.4");
    EXPECT_EQ(ReadLastAddress(paths.lastIp), "1.2.3.4");
}

TEST_F(WorkFilesTest, LastIpIsStoredExactlyAndReadAsFirstLine) {
    StoreLastAddress(paths.lastIp, "100.100.100.100");
    StoreLastAddress(paths.lastIp, "1.2.3.4");
    EXPECT_EQ(*ReadFile(paths.lastIp), "1.2.3.4");
    EXPECT_EQ(ReadLastAddress(paths.lastIp), "1.2.3.4");

    WriteFile(paths.lastIp, "5.6.7.8\r\nrest");
    EXPECT_EQ(ReadLastAddress(paths.lastIp), "5.6.7.8");

    fs::remove(paths.lastIp);
    EXPECT_EQ(ReadLastAddress(paths.lastIp), "");
}

TEST_F(WorkFilesTest, AReadOnlyLogIsLeftAloneEvenForRoot) {
    WriteFile(paths.logFile, "kept\r\n");
    fs::permissions(paths.logFile, fs::perms::owner_read | fs::perms::group_read);
    EXPECT_FALSE(AppendLogLine(paths.logFile, "Modus: Batch | lost"));
    EXPECT_EQ(*ReadFile(paths.logFile), "kept\r\n");
}

TEST_F(WorkFilesTest, ReadOnlyLastIpFileKeepsItsAddress) {
    WriteFile(paths.lastIp, "1.2.3.4");
    fs::permissions(paths.lastIp, fs::perms::owner_read);
    StoreLastAddress(paths.lastIp, "5.6.7.8");
    EXPECT_EQ(*ReadFile(paths.lastIp), "1.2.3.4");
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
    WriteFile(paths.lastIp, "100.100.100.100");
    ::chmod(paths.lastIp.c_str(), 0646);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(2);
        StoreLastAddress(paths.lastIp, "1.2.3.4");
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(*ReadFile(paths.lastIp), "1.2.3.4");
    struct stat st {};
    ASSERT_EQ(::stat(paths.lastIp.c_str(), &st), 0);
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
             fs::create_symlink(victim, paths.lastIp);
             fs::create_symlink(victim, paths.logFile);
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
        // They could rename "IP" away, and a refusal or hold with it.
        {"a folder above them others may write", [&] { ::chmod(app.path().c_str(), 0777); }, false},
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
        ::chmod(app.path().c_str(), 0700);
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

        EXPECT_EQ(ReadLastAddress(paths.lastIp), "");
        StoreLastAddress(paths.lastIp, "1.2.3.4");
        EXPECT_FALSE(AppendLogLine(paths.logFile, "Modus: Batch | record"));
        DeleteLastAddress(paths.lastIp);
        for (const auto& entry : fs::directory_iterator(outside.path()))
            EXPECT_EQ(*ReadFile(entry.path()), "secret key\n") << entry.path();
        if (fs::is_symlink(app / "IP")) continue;
        for (const char* name : {"IP", "Logs"}) {
            for (const auto& entry : fs::directory_iterator(app / name))
                EXPECT_TRUE(fs::is_symlink(entry.symlink_status())) << entry.path();
        }
    }
}

TEST_F(WorkFilesTest, AStickyFolderAboveThemKeepsThemInUse) {
    // As /tmp: others may add names there, but not rename or remove ours.
    ::chmod(app.path().c_str(), 01777);
    StoreLastAddress(paths.lastIp, "1.2.3.4");
    EXPECT_EQ(ReadLastAddress(paths.lastIp), "1.2.3.4");
    EXPECT_TRUE(AppendLogLine(paths.logFile, "Modus: Batch | record"));
    ::chmod(app.path().c_str(), 0700);
}

TEST(CreateFolders, EveryFolderItMakesIsPrivateWhateverTheUmask) {
    TempDir root;
    const mode_t umask = ::umask(0);
    const bool made = platform::CreateFolders(root.dir() + ".local/share/pelorus/");
    ::umask(umask);
    ASSERT_TRUE(made);
    for (const char* folder : {".local", ".local/share", ".local/share/pelorus"}) {
        struct stat st {};
        ASSERT_EQ(::stat((root / folder).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    }
}

TEST_F(WorkFilesTest, NewWorkingFilesAreTheOwnersAlone) {
    const mode_t umask = ::umask(022);
    StoreLastAddress(paths.lastIp, "1.2.3.4");
    EXPECT_TRUE(AppendLogLine(paths.logFile, "Modus: Batch | record"));
    ::umask(umask);
    for (const std::string& path : {paths.lastIp, paths.logFile}) {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
    }
}

TEST_F(WorkFilesTest, StoreWithoutIpFolderDoesNothing) {
    fs::remove(app / "IP");
    StoreLastAddress(paths.lastIp, "1.2.3.4");
    EXPECT_FALSE(fs::exists(app / "IP"));
}

TEST_F(WorkFilesTest, DeleteRemovesEvenAReadOnlyLastIpFile) {
    WriteFile(paths.lastIp, "1.2.3.4");
    fs::permissions(paths.lastIp, fs::perms::owner_read);
    DeleteLastAddress(paths.lastIp);
    EXPECT_FALSE(fs::exists(paths.lastIp));
}

TEST_F(WorkFilesTest, TheLastIpv6AddressIsWrittenInPlaceAndReadAsFirstLine) {
    WriteFile(paths.lastIp6, "2a01:4f8:10:20::100");
    ::chmod(paths.lastIp6.c_str(), 0640);
    StoreLastAddress(paths.lastIp6, "2a01:4f8::1");
    EXPECT_EQ(*ReadFile(paths.lastIp6), "2a01:4f8::1");
    struct stat st {};
    ASSERT_EQ(::stat(paths.lastIp6.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    WriteFile(paths.lastIp6, "2a01:4f8::2\nrest");
    EXPECT_EQ(ReadLastAddress(paths.lastIp6), "2a01:4f8::2");
}

TEST(ParseRetentionDays, OnlyAWholeNumberInDecimalDigitsIsANumberOfDays) {
    const struct {
        const char* text;
        std::optional<std::int64_t> days;
    } cases[] = {
        {"5", 5},
        {"0", 0},
        {"007", 7},
        {" 14\t", 14},
        {"99999999999999999999", std::numeric_limits<std::int64_t>::max()},
        // Read as a leading number, these pruned with a count the user never meant.
        {"0x10", std::nullopt},
        {"1e3", std::nullopt},
        {"$1F", std::nullopt},
        {"%101", std::nullopt},
        {"7 days", std::nullopt},
        {"+7", std::nullopt},
        {"-0", std::nullopt},
        {"-5", std::nullopt},
        {"1 4", std::nullopt},
        {"xyz", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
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
