#include <pwd.h>
#include <sched.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <regex>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "app/run_application.h"
#include "core/config_file.h"
#include "support/temp_dir.h"

namespace pelorus {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(ParseConfigText, ReadsEveryHandWrittenVariant) {
    struct Case {
        const char* what;
        std::string bytes;
        ConfigValues expected;
    };
    const std::string bom = "\xEF\xBB\xBF";
    const Case cases[] = {
        {"saved layout",
         bom + "\r\nNAME = home\r\nHOST = h.example\r\nUURL = http://u/?a=<H>\r\n"
               "USER = me\r\nPASS = pw\r\nSSL = 1\r\nTIMER = 1\r\n",
         {"home", "h.example", "http://u/?a=<H>", "me", "pw", 1, 1}},
        {"Latin-1 without byte order mark",
         "NAME = B\xE4r\n",
         {"B\xC3\xA4r", "", "", "", "", 0, 0}},
        {"UTF-8 after byte order mark",
         bom + "NAME = B\xC3\xA4r",
         {"B\xC3\xA4r", "", "", "", "", 0, 0}},
        // What Linux editors write; read as Latin-1 it was "PasswÃ¶rt".
        {"UTF-8 without byte order mark",
         "PASS = Passw\xC3\xB6rt\n",
         {"", "", "", "", "Passw\xC3\xB6rt", 0, 0}},
        {"one byte that is no UTF-8 makes the whole file Latin-1",
         "NAME = B\xC3\xA4r\nHOST = \xE4\n",
         {"B\xC3\x83\xC2\xA4r", "\xC3\xA4", "", "", "", 0, 0}},
        {"LF, lower-case keys, no blanks",
         "name=x\nhost =y\nUsEr= z\n",
         {"x", "y", "", "z", "", 0, 0}},
        {"CR only and runs of line ends",
         "NAME = a\r\r\n\n\rHOST = b\r",
         {"a", "b", "", "", "", 0, 0}},
        {"leading blanks and tabs",
         "  \t NAME = x\n\tHOST\t=\ty \t\n",
         {"x", "y", "", "", "", 0, 0}},
        {"semicolon comments only at line start",
         ";NAME = no\nNAME = yes;not a comment\n",
         {"yes;not a comment", "", "", "", "", 0, 0}},
        {"hash is no comment", "#NAME = no\nNAME = yes\n", {"yes", "", "", "", "", 0, 0}},
        {"keys below a group header are hidden",
         "NAME = a\n[section]\nHOST = b\n",
         {"a", "", "", "", "", 0, 0}},
        {"header at the top hides all", "[Pelorus]\nNAME = a\n", {}},
        {"first of two keys wins",
         "NAME = first\nNAME = second\n",
         {"first", "", "", "", "", 0, 0}},
        {"a line without = is a key with an empty value", "NAME\nNAME = later\n", {}},
        {"value may contain =",
         "UURL = http://h/u?a=1&b==2\n",
         {"", "", "http://h/u?a=1&b==2", "", "", 0, 0}},
        {"integers: sign and trailing text",
         "SSL = -12abc\nTIMER = +1\n",
         {"", "", "", "", "", -12, 1}},
        {"integers without digits are 0", "SSL = yes\nTIMER =\n", {}},
        {"notices: on without the key, off as written, unknown keys ignored",
         "COLOUR = red\nNOTICES = 0\nNAME = a\n",
         {"a", "", "", "", "", 0, 0, 0}},
        {"notices below a group header are not seen", "[x]\nNOTICES = 0\n", {}},
        {"an own template's reply words, as written",
         "good = Updated, OK \nBad=KO\n",
         {"", "", "", "", "", 0, 0, 1, "Updated, OK", "KO"}},
        {"empty file", "", {}},
    };
    for (const auto& c : cases) {
        const ConfigValues v = ParseConfigText(c.bytes);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(v.name, c.expected.name);
        EXPECT_EQ(v.host, c.expected.host);
        EXPECT_EQ(v.updateUrl, c.expected.updateUrl);
        EXPECT_EQ(v.user, c.expected.user);
        EXPECT_EQ(v.pass, c.expected.pass);
        EXPECT_EQ(v.ssl, c.expected.ssl);
        EXPECT_EQ(v.timer, c.expected.timer);
        EXPECT_EQ(v.notices, c.expected.notices);
        EXPECT_EQ(v.good, c.expected.good);
        EXPECT_EQ(v.bad, c.expected.bad);
    }
}

// Every test gets its own configuration folder, so its key file is private.
class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
        InitOptions(options);
        options.appDir = work.dir();
    }
    void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

    void FillForm(const std::string& password) {
        config = {.name = "home",
                  .host = "my.host.example",
                  .updateUrl = "https://u.example/upd?h=<H>&p=<P>",
                  .user = "Jürgen",
                  .password = password,
                  .ssl = true};
    }

    // What the window would show: the configuration loaded, else why there is none.
    std::optional<LoadedConfig> Load(const std::string& path) {
        ConfigLoad load = LoadConfig(options, path);
        failure = load.failure;
        return std::move(load.loaded);
    }

    TempDir home;
    TempDir work;
    Options options;
    Config config;
    std::string saved;    // what the last save said
    std::string failure;  // what the last load said
};

TEST_F(ConfigFileTest, SaveWritesTheLayoutAndProtectsThePassword) {
    const std::string password = "s3cret& #+%=";
    FillForm(password);
    {
        test::ScopedCurrentDir cd(work.path());
        saved = SaveConfig(config);
    }
    EXPECT_EQ(saved, "home.cfg gespeichert");
    const auto bytes = ReadFile(work / "home.cfg");
    ASSERT_TRUE(bytes);
    const std::regex layout(
        "\xEF\xBB\xBF\r\nNAME = home\r\nHOST = my.host.example\r\n"
        "UURL = https://u\\.example/upd\\?h=<H>&p=<P>\r\nUSER = J\xC3\xBCrgen\r\n"
        "PASS = pelorus-sealed:1:[A-Za-z0-9+/=]+\r\nSSL = 1\r\nTIMER = 0\r\nNOTICES = 1\r\n");
    EXPECT_TRUE(std::regex_match(*bytes, layout)) << *bytes;
    EXPECT_EQ(bytes->find("s3cret"), std::string::npos);

    // Two saves of the same password differ: nothing to compare across files.
    {
        test::ScopedCurrentDir cd(work.path());
        saved = SaveConfig(config);
    }
    EXPECT_NE(*ReadFile(work / "home.cfg"), *bytes);
}

TEST_F(ConfigFileTest, SavedConfigurationLoadsBackInBatchMode) {
    FillForm("pässword with blanks ");
    config.name = "  spaced name\t";
    config.notices = false;
    config.goodWords = "Updated, OK";
    config.badWords = "KO";
    {
        test::ScopedCurrentDir cd(work.path());
        saved = SaveConfig(config);
    }
    // After the keys every reader knows, which pass over them.
    EXPECT_TRUE(ReadFile(work / "  spaced name\t.cfg")
                    ->ends_with("\r\nNOTICES = 0\r\nGOOD = Updated, OK\r\nBAD = KO\r\n"));
    Options loaded;
    loaded.runMode = RunMode::Batch;
    loaded.appDir = work.dir();
    const auto back = LoadConfig(loaded, work / "  spaced name\t").loaded;
    ASSERT_TRUE(back);
    // Only the blanks and tabs around a value are lost.
    EXPECT_EQ(back->config, (Config{.name = "spaced name",
                                    .host = "my.host.example",
                                    .updateUrl = "https://u.example/upd?h=<H>&p=<P>",
                                    .user = "Jürgen",
                                    .password = "pässword with blanks ",
                                    .ssl = true,
                                    .notices = false,
                                    .goodWords = "Updated, OK",
                                    .badWords = "KO"}));
}

TEST_F(ConfigFileTest, PlainPasswordLoadsAndIsProtectedOnTheNextSave) {
    WriteFile(work / "plain.cfg", "NAME = plain\nUSER = u\nPASS = hunter2\n");
    config = Load(work / "plain").value().config;
    EXPECT_EQ(config.password, "hunter2");
    {
        test::ScopedCurrentDir cd(work.path());
        saved = SaveConfig(config);
    }
    const auto bytes = ReadFile(work / "plain.cfg");
    EXPECT_EQ(bytes->find("hunter2"), std::string::npos);
    EXPECT_EQ(PasswordFromStored(ParseConfigText(*bytes).pass), "hunter2");
}

TEST_F(ConfigFileTest, AProcessThatLoadedAPasswordLeavesNoCoreDump) {
    WriteFile(work / "plain.cfg", "NAME = plain\nUSER = u\nPASS = hunter2\n");
    WriteFile(work / "open.cfg", "NAME = open\nUSER = u\n");
    // In a child each: the setting stays with the process.
    const auto dumpableAfterLoading = [this](const std::string& name) {
        Load(work / name);
        std::_Exit(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
    };
    EXPECT_EXIT(dumpableAfterLoading("plain"), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(dumpableAfterLoading("open"), ::testing::ExitedWithCode(1), "");
}

// The child's answer through a pipe: what PasswordFromStored gave there.
std::string OpenInChild(const std::string& stored, const std::string& machineIdOverride) {
    int fds[2];
    if (::pipe(fds) != 0) return "<pipe>";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (!machineIdOverride.empty()) {
            // A copy of the key file on another machine: same file, other id.
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount(machineIdOverride.c_str(), "/etc/machine-id", nullptr, MS_BIND, nullptr) !=
                    0) {
                ::_exit(77);
            }
        }
        const std::string opened = "=" + PasswordFromStored(stored);
        [[maybe_unused]] auto n = ::write(fds[1], opened.data(), opened.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string answer;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return "<no namespace>";
    return answer;
}

TEST_F(ConfigFileTest, ProtectedPasswordOpensOnlyForThisUserOnThisMachine) {
    FillForm("only-here");
    {
        test::ScopedCurrentDir cd(work.path());
        saved = SaveConfig(config);
    }
    const std::string stored = ParseConfigText(*ReadFile(work / "home.cfg")).pass;
    EXPECT_EQ(OpenInChild(stored, ""), "=only-here");

    const std::string otherId = work / "other-machine-id";
    WriteFile(otherId, "0123456789abcdef0123456789abcdef\n");
    const std::string elsewhere = OpenInChild(stored, otherId);
    if (elsewhere == "<no namespace>") GTEST_SKIP() << "needs a mount namespace (root)";
    EXPECT_EQ(elsewhere, "=");

    // Another user's key (here: the key file gone) opens nothing either; the
    // value is never mistaken for a plain password.
    TempDir otherHome;
    ::setenv("XDG_CONFIG_HOME", otherHome.path().c_str(), 1);
    EXPECT_EQ(PasswordFromStored(stored), "");
    EXPECT_EQ(PasswordFromStored("pelorus-sealed:1:garbage"), "");

    // Loading says why on stderr, without the stored value.
    ::testing::internal::CaptureStderr();
    const auto loaded = Load(work / "home");
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->config.password, "");
    EXPECT_NE(said.find("home.cfg cannot be opened"), std::string::npos) << said;
    EXPECT_EQ(said.find(stored.substr(20)), std::string::npos);
}

TEST_F(ConfigFileTest, KeyFileIsPrivateAndAWidelyReadableOneIsRefused) {
    FillForm("pw");
    {
        test::ScopedCurrentDir cd(work.path());
        saved = SaveConfig(config);
    }
    const std::string key = home / "pelorus/secret.key";
    ASSERT_TRUE(std::filesystem::exists(key));
    EXPECT_EQ(std::filesystem::status(key).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string stored = ParseConfigText(*ReadFile(work / "home.cfg")).pass;
    std::filesystem::permissions(key, std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(PasswordFromStored(stored), "");
}

TEST_F(ConfigFileTest, FailedSaveKeepsThePreviousFile) {
    const std::string original = "NAME = home\r\nPASS = old\r\n";
    WriteFile(work / "home.cfg", original);
    FillForm("new password");
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A full disk, as far as this process can tell.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        test::ScopedCurrentDir cd(work.path());
        saved = SaveConfig(config);
        ::_exit(saved == "home.cfg ist schreibgeschützt!" ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(*ReadFile(work / "home.cfg"), original);
    for (const auto& entry : std::filesystem::directory_iterator(work.path())) {
        EXPECT_EQ(entry.path().filename(), "home.cfg") << "left behind: " << entry.path();
    }
}

TEST_F(ConfigFileTest, ReadOnlyFileIsNotReplaced) {
    const std::string original = "NAME = home\r\n";
    WriteFile(work / "home.cfg", original);
    std::filesystem::permissions(work / "home.cfg", std::filesystem::perms::owner_read);
    FillForm("pw");
    test::ScopedCurrentDir cd(work.path());
    saved = SaveConfig(config);
    EXPECT_EQ(saved, "home.cfg ist schreibgeschützt!");
    EXPECT_EQ(*ReadFile(work / "home.cfg"), original);
}

TEST_F(ConfigFileTest, SaveIntoAMissingFolderReportsReadOnly) {
    FillForm("pw");
    config.name = "missing/home";
    test::ScopedCurrentDir cd(work.path());
    saved = SaveConfig(config);
    EXPECT_EQ(saved, "missing/home.cfg ist schreibgeschützt!");
}

TEST_F(ConfigFileTest, LoadYieldsTheConfigurationAndLeavesTheStateAlone) {
    WriteFile(work / "home.cfg",
              "NAME = home\nHOST = h.example\nUURL = https://x/<H>\nUSER = u\n"
              "PASS = p\nSSL = 0\nTIMER = 1\n");
    config.name = "before";
    const auto loaded = Load(work / "home.cfg");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->fileName, "home.cfg");
    EXPECT_EQ(loaded->config, (Config{.name = "home",
                                      .host = "h.example",
                                      .updateUrl = "https://x/<H>",
                                      .user = "u",
                                      .password = "p",
                                      .timer = true}));
    EXPECT_EQ(config.name, "before");
    EXPECT_EQ(failure, "");
}

TEST_F(ConfigFileTest, PathCompletionAndMissingFiles) {
    WriteFile(work / "home.cfg", "NAME = home\n");
    WriteFile(work / "home.CFG.cfg", "NAME = upper\n");
    struct Case {
        std::string path;
        std::string file;    // loaded
        std::string status;  // or not, and why
    };
    const Case cases[] = {
        {work / "home", "home.cfg", ""},
        {work / "home.cfg", "home.cfg", ""},
        {work / "home.CFG", "home.CFG.cfg", ""},
        {work / "script.bat", "",
         "Konfiguration <script.bat.cfg> nicht vorhanden! (gesucht in " + work.path() + ")"},
    };
    for (const auto& c : cases) {
        const auto loaded = Load(c.path);
        EXPECT_EQ(loaded ? loaded->fileName : "", c.file) << c.path;
        EXPECT_EQ(failure, c.status) << c.path;
    }

    // Relative paths are taken from the current directory.
    test::ScopedCurrentDir cd(work.path());
    const auto loaded = Load("home");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->config.name, "home");
}

// An installed program's GUI saves in its data folder; -c NAME typed anywhere
// finds it there, after a file of that name in the current folder.
TEST_F(ConfigFileTest, AnInstalledProgramLooksInTheCurrentFolderThenInItsDataFolder) {
    TempDir elsewhere;
    test::ScopedCurrentDir cd(elsewhere.path());
    options.installed = true;
    WriteFile(work / "data.cfg", "NAME = from data\n");
    WriteFile(work / "both.cfg", "NAME = from data\n");
    WriteFile(elsewhere / "both.cfg", "NAME = from here\n");
    const struct {
        std::string path, name, status;
    } cases[] = {
        {"data", "from data", ""},
        {"both", "from here", ""},
        {"none", "",
         "Konfiguration <none.cfg> nicht vorhanden! (gesucht in " + elsewhere.path() + ", " +
             work.path() + ")"},
        // A path with a folder is taken as it is.
        {"./data", "", "Konfiguration <data.cfg> nicht vorhanden! (gesucht in .)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto loaded = Load(c.path);
        EXPECT_EQ(loaded ? loaded->config.name : "", c.name);
        EXPECT_EQ(failure, c.status);
    }
    // A portable copy keeps to the current folder.
    options.installed = false;
    Load("data");
    EXPECT_EQ(failure,
              "Konfiguration <data.cfg> nicht vorhanden! (gesucht in " + elsewhere.path() + ")");
}

TEST_F(ConfigFileTest, AConfigurationThatCannotBeReadSaysWhy) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    WriteFile(work / "home.cfg", "NAME = home\nUSER = u\n");
    ::chmod((work / "home.cfg").c_str(), 0600);
    ::chmod(work.path().c_str(), 0755);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(2);
        const bool loaded = Load(work / "home").has_value();
        ::_exit(failure == "Konfiguration <home.cfg> nicht lesbar: Permission denied" && !loaded
                    ? 0
                    : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(ConfigFileTest, AFolderNamedLikeTheFileLoadsAsEmpty) {
    std::filesystem::create_directory(work / "dir.cfg");
    const auto loaded = Load(work / "dir");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->config, Config{});
    EXPECT_EQ(loaded->fileName, "dir.cfg");
}

TEST_F(ConfigFileTest, APipeNamedLikeTheFileLoadsAsEmptyWithoutHanging) {
    ASSERT_EQ(::mkfifo((work / "pipe.cfg").c_str(), 0600), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(5);
        const auto loaded = Load(work / "pipe");
        ::_exit(loaded && loaded->config == Config{} ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace pelorus
