#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>

#include "core/app_state.h"
#include "core/text.h"
#include "core/work_files.h"
#include "support/fake_frontend.h"
#include "support/temp_dir.h"
#include "update/update_cycle.h"

namespace pelorus {
namespace {

namespace fs = std::filesystem;
using test::FakeFrontend;

constexpr const char* kRefusal = "So so, einfach mal so rumdrücken gel *mhm* ;)";

TEST(StatusLine, HeadHasFixedColumnsInBothModes) {
    struct Case {
        RunMode mode;
        const char* config;
        const char* host;
        const char* expected;
    };
    const Case cases[] = {
        {RunMode::Gui, "home", "myhost.example",
         "Modus: GUI   | cfg: home            | Host: myhost.example       | "},
        {RunMode::Batch, "", "",
         "Modus: Batch | cfg:                 | Host:                      | "},
        {RunMode::Batch, "configuration-17c", "a-very-long-host.dnshome.de",
         "Modus: Batch | cfg: configuration-1 | Host: a-very-long-host.dns | "},
    };
    for (const Case& c : cases) {
        AppState state;
        state.runMode = c.mode;
        state.configName = c.config;
        state.hostName = c.host;
        std::string head = StatusLineHead(state);
        EXPECT_EQ(head, c.expected);
        EXPECT_EQ(head.size(), 67u);
    }
}

TEST(StatusLine, AddressHeadKeepsTheOnlineColumnInPlace) {
    AppState state;
    state.onlineIp = "203.0.113.7";
    std::string forced = StatusAddressHead(state, "Letzte-IP: ");
    EXPECT_EQ(forced, "Letzte-IP: Force-Update!   | Online-IP: 203.0.113.7     | ");
    state.lastIp = "1.2.3.4";
    std::string known = StatusAddressHead(state, "NS-Lookup: ");
    EXPECT_EQ(known, "NS-Lookup: 1.2.3.4         | Online-IP: 203.0.113.7     | ");
    EXPECT_EQ(forced.size(), 58u);
    EXPECT_EQ(known.size(), 58u);
}

// A GUI-mode form in a fresh application folder. The IP-echo services refuse
// at once (nothing listens on port 80 or 443 of these loopback addresses),
// so every run that gets past the field check ends without an address.
struct UpdateCycleTest : ::testing::Test {
    test::TempDir app;
    fs::path dir = app.path();
    AppState state;
    FakeFrontend ui;

    void SetUp() override {
        fs::create_directories(dir / "Logs");
        fs::create_directories(dir / "IP");
        InitAppState(state);
        state.appDir = app.dir();
        state.frontend = &ui;
        state.ipServices = {"http://127.83.47.1", "https://127.83.47.2"};
        ui.fields[FormField::Name] = "home";
        ui.fields[FormField::HostName] = "myhost.dnshome.de";
        ui.fields[FormField::UserName] = "user";
        ui.fields[FormField::Password] = "pw";
        ui.fields[FormField::UpdateUrl] = "http://127.83.47.3/u?h=<H>&u=<U>";
    }

    fs::path LogFile(const std::string& config = "home") const {
        return dir / "Logs" / (config + "_" + DateStamp() + ".txt");
    }
    static std::string Read(const fs::path& path) { return test::ReadFile(path).value_or(""); }
    void WriteAged(const fs::path& path, std::chrono::hours age) const {
        std::ofstream(path) << "x";
        fs::last_write_time(path, fs::file_time_type::clock::now() - age);
    }
};

TEST_F(UpdateCycleTest, RefusesWithoutNameUserOrPasswordAndTouchesNothing) {
    for (FormField field : {FormField::Name, FormField::UserName, FormField::Password}) {
        std::string kept = ui.fields[field];
        ui.fields[field] = "";
        RunUpdateCycle(state);
        EXPECT_EQ(ui.statusText, std::string("  ") + kRefusal);
        ui.fields[field] = kept;
    }
    EXPECT_TRUE(ui.trayHistory.empty());
    EXPECT_TRUE(state.nextRunTime.empty());
    EXPECT_TRUE(fs::is_empty(dir / "Logs"));
}

TEST_F(UpdateCycleTest, TheUserNameIsNeededOnlyWhereTheTemplateHasItsPlaceholder) {
    const struct {
        const char* urlTemplate;
        FormField emptied;
        bool refused;
    } cases[] = {
        {"http://127.83.47.3/u?h=<H>&u=<U>&p=<P>", FormField::UserName, true},
        {"http://127.83.47.3/u?h=<H>&token=<P>", FormField::UserName, false},
        {"http://127.83.47.3/u?h=<H>&token=<P>", FormField::Password, true},
        {"http://127.83.47.3/u?h=<H>&token=<P>", FormField::Name, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.urlTemplate + std::string(" without field ") +
                     std::to_string(static_cast<int>(c.emptied)));
        ui.fields[FormField::UpdateUrl] = c.urlTemplate;
        const std::string kept = ui.fields[c.emptied];
        ui.fields[c.emptied] = "";
        RunUpdateCycle(state);
        ui.fields[c.emptied] = kept;
        if (c.refused) {
            EXPECT_EQ(ui.statusText, std::string("  ") + kRefusal);
        } else {
            // Past the check: the address is asked for, and none comes.
            EXPECT_NE(ui.statusText.find("Status(Client): Keine Internetverbindung!"),
                      std::string::npos)
                << ui.statusText;
        }
    }
}

TEST_F(UpdateCycleTest, ATemplateFaultIsReportedBeforeTheNetworkIsAsked) {
    // The IP-echo services refuse: checked after the network, every one of
    // these would read "Keine Internetverbindung!".
    const struct {
        const char* urlTemplate;
        const char* reason;
    } cases[] = {
        {"", "Status(Client): Keine Update-URL (UURL) eingetragen!"},
        {"   ", "Status(Client): Keine Update-URL (UURL) eingetragen!"},
        {"ftp://127.83.47.3/u?u=<U>",
         "Status(Client): Update-URL (UURL) beginnt nicht mit "
         "http:// oder https://!"},
        {"127.83.47.3/u?u=<U>",
         "Status(Client): Update-URL (UURL) beginnt nicht mit "
         "http:// oder https://!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.urlTemplate);
        fs::remove(LogFile());
        state.nextRunTime.clear();
        ui.fields[FormField::UpdateUrl] = c.urlTemplate;
        state.onlineIp = "198.51.100.9";  // from an earlier run: not this run's address
        RunUpdateCycle(state);
        const std::string line =
            "Modus: GUI   | cfg: home            | Host: myhost.dnshome.de    | "
            "Letzte-IP:                 | Online-IP:                 | " +
            std::string(c.reason);
        EXPECT_EQ(ui.statusText, "  " + line);
        EXPECT_EQ(ui.trayPicture, TrayPicture::Error);
        EXPECT_EQ(ui.trayTooltip, c.reason);
        EXPECT_TRUE(state.nextRunTime.empty()) << "the address check ran";
        EXPECT_NE(Read(LogFile()).find("] " + line + "\r\n"), std::string::npos) << Read(LogFile());
    }
    // Upper-case schemes are schemes all the same.
    ui.fields[FormField::UpdateUrl] = "HTTPS://127.83.47.3/u?u=<U>";
    RunUpdateCycle(state);
    EXPECT_NE(ui.statusText.find("Keine Internetverbindung!"), std::string::npos);
}

TEST_F(UpdateCycleTest, NoAddressClearsTheLastIpAndReportsAndLogsTheLine) {
    fs::path lastIpFile = dir / "IP" / "myhost.dnshome.de_ip";
    std::ofstream(lastIpFile) << "198.51.100.1";
    state.onlineIp = "198.51.100.9";  // from an earlier run; no service replies now

    RunUpdateCycle(state);

    const std::string line =
        "Modus: GUI   | cfg: home            | Host: myhost.dnshome.de    | "
        "Letzte-IP:                 | Online-IP: 198.51.100.9    | "
        "Status(Client): Keine Internetverbindung!";
    EXPECT_EQ(ui.statusText, "  " + line);
    EXPECT_EQ(ui.trayPicture, TrayPicture::Error);
    EXPECT_EQ(ui.trayTooltip, "Status(Client): Keine Internetverbindung!");
    EXPECT_FALSE(fs::exists(lastIpFile));
    EXPECT_EQ(state.lastIp, "");
    EXPECT_TRUE(std::regex_match(state.nextRunTime, std::regex(R"(\d\d:\d\d:\d\d)")));
    EXPECT_TRUE(std::regex_match(
        Read(LogFile()),
        std::regex(R"(\[\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d\] )" +
                   std::regex_replace(line, std::regex(R"([|.*()])"), R"(\$&)") + "\r\n")))
        << Read(LogFile());
}

TEST_F(UpdateCycleTest, AnEmptyHostNameIsNotRefused) {
    ui.fields[FormField::HostName] = "";
    RunUpdateCycle(state);
    EXPECT_NE(ui.statusText.find("| Host:                      | Letzte-IP: "), std::string::npos)
        << ui.statusText;
}

TEST_F(UpdateCycleTest, NameLookupOnTheFirstRunAndEveryThirdAfterRefusalsCounted) {
    state.nsLookupMode = true;
    ui.fields[FormField::HostName] = "127.0.0.9";
    auto labelOfRun = [&] {
        RunUpdateCycle(state);
        if (ui.statusText.find("| NS-Lookup: ") != std::string::npos) return "lookup";
        if (ui.statusText.find("| Letzte-IP: ") != std::string::npos) return "file";
        return "refused";
    };
    EXPECT_STREQ(labelOfRun(), "lookup");
    ui.fields[FormField::Password] = "";
    EXPECT_STREQ(labelOfRun(), "refused");
    ui.fields[FormField::Password] = "pw";
    EXPECT_STREQ(labelOfRun(), "file");
    EXPECT_STREQ(labelOfRun(), "lookup");
    EXPECT_STREQ(labelOfRun(), "file");
    EXPECT_EQ(state.nsLookupCounter, 2);

    // A refusal just when a lookup is due must not end the lookups for good.
    EXPECT_STREQ(labelOfRun(), "file");
    ui.fields[FormField::Password] = "";
    EXPECT_STREQ(labelOfRun(), "refused");
    ui.fields[FormField::Password] = "pw";
    EXPECT_STREQ(labelOfRun(), "lookup");
    EXPECT_STREQ(labelOfRun(), "file");
}

TEST_F(UpdateCycleTest, PrunesThisConfigurationsOldLogsEvenAfterARefusal) {
    WriteAged(dir / "Logs" / "home_20000101.txt", std::chrono::hours(31 * 24));
    WriteAged(dir / "Logs" / "home_office_20000101.txt", std::chrono::hours(31 * 24));
    WriteAged(dir / "Logs" / "home_20000102.txt", std::chrono::hours(29 * 24));
    WriteAged(dir / "Logs" / "work_20000101.txt", std::chrono::hours(31 * 24));
    state.logRetentionDays = " $1E";  // 30 days, written in hexadecimal
    ui.fields[FormField::UserName] = "";

    RunUpdateCycle(state);

    EXPECT_EQ(ui.statusText, std::string("  ") + kRefusal);
    EXPECT_FALSE(fs::exists(dir / "Logs" / "home_20000101.txt"));
    EXPECT_FALSE(fs::exists(dir / "Logs" / "home_office_20000101.txt"));
    EXPECT_TRUE(fs::exists(dir / "Logs" / "home_20000102.txt"));
    EXPECT_TRUE(fs::exists(dir / "Logs" / "work_20000101.txt"));
}

TEST_F(UpdateCycleTest, ForceUpdateDeletesTheLastIpFileFirst) {
    state.configName = "home";
    state.hostName = "myhost.dnshome.de";
    ComputeWorkPaths(state);
    fs::path lastIpFile = dir / "IP" / "myhost.dnshome.de_ip";
    std::ofstream(lastIpFile) << "198.51.100.1";
    ui.fields[FormField::Password] = "";

    ForceUpdate(state);

    EXPECT_FALSE(fs::exists(lastIpFile));
    EXPECT_EQ(ui.statusText, std::string("  ") + kRefusal);
}

TEST_F(UpdateCycleTest, BatchModeReadsNoFormAndRefusesSilently) {
    state.runMode = RunMode::Batch;
    state.configName = "home";
    state.userName = "user";
    RunUpdateCycle(state);
    EXPECT_TRUE(ui.statusHistory.empty());
    EXPECT_TRUE(fs::is_empty(dir / "Logs"));
}

TEST_F(UpdateCycleTest, BatchModeLogsTheNoAddressLineAndEndsTheProcess) {
    state.runMode = RunMode::Batch;
    state.frontend = nullptr;
    state.configName = "nightly";
    state.hostName = "127.0.0.9";
    state.userName = "user";
    state.password = "pw";
    state.updateUrlTemplate = "http://127.83.47.3/u?h=<H>";
    state.nsLookupMode = true;

    // A scheduler must see the failure in the status, not only in the log.
    EXPECT_EXIT(RunUpdateCycle(state), ::testing::ExitedWithCode(1),
                "pelorus: Modus: Batch .*Keine Internetverbindung!");

    std::string log = Read(LogFile("nightly"));
    EXPECT_NE(log.find("] Modus: Batch | cfg: nightly         | Host: 127.0.0.9            | "
                       "NS-Lookup:                 | Online-IP:                 | "
                       "Status(Client): Keine Internetverbindung!\r\n"),
              std::string::npos)
        << log;
}

TEST_F(UpdateCycleTest, TimerToggleStartsTheTimerWithAnImmediateRunAndStopsIt) {
    ui.fields.clear();  // every run is refused, which shows that a run happened
    ui.timerToggle = true;
    ApplyTimerState(state);
    EXPECT_TRUE(ui.timerRunning);
    EXPECT_EQ(ui.timerIntervalMs, 180000);
    EXPECT_EQ(state.timerEnabled, 1);
    EXPECT_EQ(ui.statusHistory.size(), 1u);

    ToggleTimer(state);
    EXPECT_FALSE(ui.timerToggle);
    EXPECT_FALSE(ui.timerRunning);
    EXPECT_EQ(state.timerEnabled, 0);
    EXPECT_EQ(ui.statusHistory.size(), 1u);

    ToggleTimer(state);
    EXPECT_TRUE(ui.timerToggle);
    EXPECT_TRUE(ui.timerRunning);
    EXPECT_EQ(ui.timerStarts, 2);
    EXPECT_EQ(ui.statusHistory.size(), 2u);
}

}  // namespace
}  // namespace pelorus
