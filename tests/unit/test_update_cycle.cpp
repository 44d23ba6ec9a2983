#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <regex>
#include <set>

#include "app/run_application.h"
#include "core/app_state.h"
#include "core/startup.h"
#include "core/text.h"
#include "core/work_files.h"
#include "support/local_http_server.h"
#include "support/private_network.h"
#include "support/run_setup.h"
#include "support/temp_dir.h"
#include "update/update_cycle.h"

namespace pelorus {
namespace {

namespace fs = std::filesystem;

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
        Config config;
        config.name = c.config;
        config.host = c.host;
        std::string head = StatusLineHead(c.mode, config);
        EXPECT_EQ(head, c.expected);
        EXPECT_EQ(head.size(), 67u);
    }
}

TEST(StatusLine, AddressHeadKeepsTheOnlineColumnInPlace) {
    std::string forced = StatusAddressHead("Letzte-IP: ", "", "203.0.113.7");
    EXPECT_EQ(forced, "Letzte-IP: Force-Update!   | Online-IP: 203.0.113.7     | ");
    std::string known = StatusAddressHead("NS-Lookup: ", "1.2.3.4", "203.0.113.7");
    EXPECT_EQ(known, "NS-Lookup: 1.2.3.4         | Online-IP: 203.0.113.7     | ");
    EXPECT_EQ(forced.size(), 58u);
    EXPECT_EQ(known.size(), 58u);
}

TEST(RequestsHeldUntil, AStoredWaitNeverReachesPastADay) {
    constexpr std::int64_t now = 1'800'000'000;
    const std::string provider = "dyn.example.net";
    const auto memo = [&](std::int64_t time, const std::string& of = "dyn.example.net") {
        return std::to_string(time) + "\n" + of + "\n";
    };
    const struct {
        const char* what;
        std::string hold, sent;
        std::int64_t interval;
        std::optional<std::int64_t> until;
    } cases[] = {
        {"a hold", memo(now + 300), "", 0, now + 300},
        {"a hold of a day", memo(now + kLongestHoldSeconds), "", 0, now + kLongestHoldSeconds},
        // Made by a clock 36 h fast, or by a hand: it would hold every run for as long.
        {"a hold beyond a day", memo(now + kLongestHoldSeconds + 1), "", 0, std::nullopt},
        {"a hold 36 h ahead", memo(now + 36 * 3600 + 300), "", 0, std::nullopt},
        {"a hold for ever", "99999999999\n" + provider + "\n", "", 0, std::nullopt},
        {"a hold of 18 nines", std::string(18, '9') + "\n" + provider + "\n", "", 0, std::nullopt},
        {"a hold that ended", memo(now), "", 0, std::nullopt},
        {"another provider's hold", memo(now + 300, "other.example"), "", 0, std::nullopt},
        {"a hold without its provider", std::to_string(now + 300) + "\n", "", 0, std::nullopt},
        {"a signed hold", "+" + memo(now + 300), "", 0, std::nullopt},
        {"an interval after the last request", "", memo(now - 60), 1800, now + 1740},
        {"an interval that passed", "", memo(now - 1800), 1800, std::nullopt},
        {"a last request ahead of the clock", "", memo(now + 60), 1800, std::nullopt},
        {"a last request without an interval", "", memo(now - 60), 0, std::nullopt},
        {"a hold and a longer interval", memo(now + 300), memo(now - 60), 1800, now + 1740},
        {"an interval and a longer hold", memo(now + 3600), memo(now - 60), 1800, now + 3600},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RequestsHeldUntil(c.hold, c.sent, provider, c.interval, now), c.until) << c.what;
    }
    // Any clock: no overflow, and the day's limit holds.
    const std::int64_t clocks[] = {std::numeric_limits<std::int64_t>::min(), -1, 0,
                                   std::numeric_limits<std::int64_t>::max()};
    for (const std::int64_t clock : clocks) {
        const auto until = RequestsHeldUntil(memo(0), memo(0), provider, 1800, clock);
        EXPECT_TRUE(!until || (*until > clock && *until - kLongestHoldSeconds <= clock)) << clock;
    }
}

// A GUI-mode configuration in a fresh application folder. The IP-echo
// services refuse at once (nothing listens on port 80 or 443 of these loopback
// addresses), so every run that gets past the field check ends without an address.
struct UpdateCycleTest : ::testing::Test {
    test::TempDir app;
    fs::path dir = app.path();
    test::RunSetUp state;
    RunOutcome outcome;

    void SetUp() override {
        fs::create_directories(dir / "Logs");
        fs::create_directories(dir / "IP");
        InitOptions(state);
        state.appDir = app.dir();
        state.ipServices = {"http://127.83.47.1", "https://127.83.47.2"};
        state.config = {.name = "home",
                        .host = "myhost.dnshome.de",
                        .updateUrl = "http://127.83.47.3/u?h=<H>&u=<U>",
                        .user = "user",
                        .password = "pw"};
    }

    // One run as either mode makes it: its files written, and what the next
    // run goes by kept.
    const RunOutcome& Run(bool forced = false) {
        outcome = RunAndRecord(state.Input(forced)).outcome;
        state.onlineIp = outcome.onlineIp;
        state.nsLookupCounter = outcome.nsLookupCounter;
        return outcome;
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

// An empty field that the template needs would go out as an empty value
// ("hostname=") and its answer be stored under "IP/_ip": the run names the key.
TEST_F(UpdateCycleTest, AFieldTheRunNeedsIsNamedWhenEmptyAndNothingIsTouched) {
    const struct {
        const char* urlTemplate;
        std::string Config::*emptied;
        const char* told;  // nullptr: the run goes ahead
    } cases[] = {
        {"http://127.83.47.3/u?h=<H>&u=<U>", &Config::name, "Kein Name (NAME) eingetragen!"},
        {"http://127.83.47.3/u?h=<H>&u=<U>", &Config::host, "Kein Hostname (HOST) eingetragen!"},
        {"http://127.83.47.3/u?h=<H>&u=<U>", &Config::user, "Kein Username (USER) eingetragen!"},
        {"http://127.83.47.3/u?h=<H>&u=<U>", &Config::password,
         "Kein Passwort (PASS) eingetragen!"},
        {"http://127.83.47.3/u?token=<P>", &Config::password, "Kein Passwort (PASS) eingetragen!"},
        // A provider that takes a token alone needs no user name, one that
        // knows the host by its token no host name.
        {"http://127.83.47.3/u?h=<H>&token=<P>", &Config::user, nullptr},
        {"http://127.83.47.3/u?token=<P>", &Config::host, nullptr},
    };
    for (const RunMode mode : {RunMode::Gui, RunMode::Batch}) {
        state.runMode = mode;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.urlTemplate + std::string(" ") + (c.told ? c.told : "goes ahead"));
            const Config config = state.config;
            state.config.updateUrl = c.urlTemplate;
            state.config.*c.emptied = "";
            Run();
            state.config = config;
            if (c.told == nullptr) {
                // Past the check: the address is asked for, and none comes.
                EXPECT_EQ(outcome.kind, OutcomeKind::NoAddress) << outcome.statusText;
                continue;
            }
            EXPECT_EQ(outcome.statusText, c.told);
            EXPECT_EQ(BatchNote(outcome), c.told);
            EXPECT_EQ(outcome.kind, OutcomeKind::FormIncomplete);
            EXPECT_FALSE(outcome.tooltip);
            EXPECT_TRUE(outcome.nextRunTime.empty()) << "the address check ran";
            EXPECT_FALSE(outcome.storeIpv4);
        }
    }
    EXPECT_TRUE(fs::is_empty(dir / "IP"));

    // A form nobody filled in keeps the window's joke; batch mode names the key.
    state.config = {};
    state.runMode = RunMode::Gui;
    EXPECT_EQ(Run().statusText, kRefusal);
    state.runMode = RunMode::Batch;
    EXPECT_EQ(Run().statusText, "Kein Name (NAME) eingetragen!");
}

// A pasted host name keeps its blanks in the field; they are not part of it.
TEST_F(UpdateCycleTest, BlanksAroundTheHostNameAreNotPartOfIt) {
    for (const char* pasted :
         {" myhost.dnshome.de", "myhost.dnshome.de\t ", "\xC2\xA0myhost.dnshome.de "}) {
        state.config.host = pasted;
        const RunInput input = state.Input();
        EXPECT_EQ(input.config.host, "myhost.dnshome.de") << pasted;
        EXPECT_EQ(RunUpdate(input).paths.lastIp, (dir / "IP" / "myhost.dnshome.de_ip").string());
    }
    state.config.host = " \t ";
    EXPECT_EQ(Run().statusText, "Kein Hostname (HOST) eingetragen!");
}

// HOST takes a list: commas part the names, blanks around them are no part of
// them, and a list of one name is that name.
TEST(HostNames, ACommaPartsTheNames) {
    const struct {
        const char* field;
        std::vector<std::string> names;
        const char* asRun;  // the field as a run's input holds it
    } cases[] = {
        {"a.example.net", {"a.example.net"}, "a.example.net"},
        {"a.example.net, b.example.net",
         {"a.example.net", "b.example.net"},
         "a.example.net, b.example.net"},
        {" a.example.net ,\tb.example.net,c.example.net\xC2\xA0",
         {"a.example.net", "b.example.net", "c.example.net"},
         "a.example.net, b.example.net, c.example.net"},
        {"a.example.net,", {"a.example.net"}, "a.example.net"},
        {", ,a.example.net,,", {"a.example.net"}, "a.example.net"},
        {"a.example.net, b.example.net, A.Example.net",
         {"a.example.net", "b.example.net"},
         "a.example.net, b.example.net"},
        {" , ", {}, ""},
        {"", {}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HostNames(c.field), c.names) << c.field;
        test::RunSetUp state;
        InitOptions(state);
        state.config.host = c.field;
        EXPECT_EQ(state.Input().config.host, c.asRun) << c.field;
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
        state.config.updateUrl = c.urlTemplate;
        state.onlineIp = "198.51.100.9";  // from an earlier run: not this run's address
        Run();
        const std::string line =
            "Modus: GUI   | cfg: home            | Host: myhost.dnshome.de    | "
            "Letzte-IP:                 | Online-IP:                 | " +
            std::string(c.reason);
        EXPECT_EQ(outcome.statusText, line);
        EXPECT_EQ(outcome.kind, OutcomeKind::BadTemplate);
        EXPECT_EQ(outcome.tooltip, c.reason);
        EXPECT_TRUE(outcome.nextRunTime.empty()) << "the address check ran";
        EXPECT_NE(Read(LogFile()).find("] " + line + "\r\n"), std::string::npos) << Read(LogFile());
    }
    // Upper-case schemes are schemes all the same, and an API's template is
    // checked by its exchange once it is filled in.
    for (const char* urlTemplate :
         {"HTTPS://127.83.47.3/u?u=<U>", "cloudflare://<H>?a=<I>", "CloudFlare://<H>?bad=<I>"}) {
        state.config.updateUrl = urlTemplate;
        Run();
        EXPECT_EQ(outcome.kind, OutcomeKind::NoAddress) << urlTemplate << outcome.statusText;
    }
    state.config.updateUrl = "cloudflare:<H>?a=<I>";
    Run();
    EXPECT_EQ(outcome.kind, OutcomeKind::BadTemplate) << outcome.statusText;
}

// The ids an API's exchange keeps are written as the memos are, and "" deletes them.
TEST_F(UpdateCycleTest, TheKeptIdsOfAnApiAreWrittenAndDeleted) {
    const RunInput input = state.Input(false);
    RunOutcome kept;
    kept.kind = OutcomeKind::Accepted;
    kept.paths = WorkPathsFor(input.appDir, input.config);
    kept.apiIdsFile = kept.paths.apiIdsPrefix + "cloudflare";
    EXPECT_EQ(kept.apiIdsFile, (dir / "IP" / "myhost.dnshome.de_cloudflare").string());
    kept.apiIds = "host h.example.org\nzone z1\n";
    ASSERT_TRUE(RecordOutcome(input, kept));
    EXPECT_EQ(Read(kept.apiIdsFile), *kept.apiIds);
    kept.apiIds.reset();  // a run that keeps nothing leaves the file alone
    ASSERT_TRUE(RecordOutcome(input, kept));
    EXPECT_TRUE(fs::exists(kept.apiIdsFile));
    kept.apiIds = "";
    ASSERT_TRUE(RecordOutcome(input, kept));
    EXPECT_FALSE(fs::exists(kept.apiIdsFile));
}

TEST_F(UpdateCycleTest, NoAddressClearsTheLastIpAndReportsAndLogsTheLine) {
    fs::path lastIpFile = dir / "IP" / "myhost.dnshome.de_ip";
    std::ofstream(lastIpFile) << "198.51.100.1";
    state.onlineIp = "198.51.100.9";  // from an earlier run; no service replies now

    Run();

    const std::string line =
        "Modus: GUI   | cfg: home            | Host: myhost.dnshome.de    | "
        "Letzte-IP:                 | Online-IP: 198.51.100.9    | "
        "Status(Client): Keine Internetverbindung!";
    EXPECT_EQ(outcome.statusText, line);
    EXPECT_EQ(outcome.kind, OutcomeKind::NoAddress);
    EXPECT_EQ(outcome.tooltip, "Status(Client): Keine Internetverbindung!");
    EXPECT_FALSE(fs::exists(lastIpFile));
    EXPECT_TRUE(std::regex_match(outcome.nextRunTime, std::regex(R"(\d\d:\d\d:\d\d)")));
    EXPECT_TRUE(std::regex_match(
        Read(LogFile()),
        std::regex(R"(\[\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d\] )" +
                   std::regex_replace(line, std::regex(R"([|.*()])"), R"(\$&)") + "\r\n")))
        << Read(LogFile());
}

TEST_F(UpdateCycleTest, NameLookupOnTheFirstRunAndEveryThirdAfterRefusalsCounted) {
    state.nsLookupMode = true;
    state.config.host = "127.0.0.9";
    auto labelOfRun = [&] {
        Run();
        if (outcome.statusText.find("| NS-Lookup: ") != std::string::npos) return "lookup";
        if (outcome.statusText.find("| Letzte-IP: ") != std::string::npos) return "file";
        return "refused";
    };
    EXPECT_STREQ(labelOfRun(), "lookup");
    state.config.password = "";
    EXPECT_STREQ(labelOfRun(), "refused");
    state.config.password = "pw";
    EXPECT_STREQ(labelOfRun(), "file");
    EXPECT_STREQ(labelOfRun(), "lookup");
    EXPECT_STREQ(labelOfRun(), "file");
    EXPECT_EQ(state.nsLookupCounter, 2);

    // A refusal just when a lookup is due must not end the lookups for good.
    EXPECT_STREQ(labelOfRun(), "file");
    state.config.password = "";
    EXPECT_STREQ(labelOfRun(), "refused");
    state.config.password = "pw";
    EXPECT_STREQ(labelOfRun(), "lookup");
    EXPECT_STREQ(labelOfRun(), "file");
}

TEST_F(UpdateCycleTest, PrunesThisConfigurationsOldLogsEvenAfterARefusal) {
    WriteAged(dir / "Logs" / "home_20000101.txt", std::chrono::hours(31 * 24));
    WriteAged(dir / "Logs" / "home_office_20000101.txt", std::chrono::hours(31 * 24));
    WriteAged(dir / "Logs" / "home_20000102.txt", std::chrono::hours(29 * 24));
    WriteAged(dir / "Logs" / "work_20000101.txt", std::chrono::hours(31 * 24));
    state.logRetentionDays = "30";
    state.config.user = "";

    Run();

    EXPECT_EQ(outcome.statusText, "Kein Username (USER) eingetragen!");
    EXPECT_FALSE(fs::exists(dir / "Logs" / "home_20000101.txt"));
    EXPECT_FALSE(fs::exists(dir / "Logs" / "home_office_20000101.txt"));
    EXPECT_TRUE(fs::exists(dir / "Logs" / "home_20000102.txt"));
    EXPECT_TRUE(fs::exists(dir / "Logs" / "work_20000101.txt"));
}

TEST_F(UpdateCycleTest, ForceUpdateDeletesTheLastIpFileFirst) {
    fs::path lastIpFile = dir / "IP" / "myhost.dnshome.de_ip";
    std::ofstream(lastIpFile) << "198.51.100.1";
    state.config.password = "";

    Run(true);

    EXPECT_FALSE(fs::exists(lastIpFile));
    EXPECT_EQ(outcome.statusText, "Kein Passwort (PASS) eingetragen!");
}

TEST_F(UpdateCycleTest, BatchModeTellsARefusalOnStderrAndLogsNothing) {
    state.runMode = RunMode::Batch;
    state.config.password = "";
    ::testing::internal::CaptureStderr();
    ReportBatchRun(state, RunAndRecord(state.Input()));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "pelorus: Kein Passwort (PASS) eingetragen!\n");
    EXPECT_TRUE(fs::is_empty(dir / "Logs"));
}

TEST_F(UpdateCycleTest, BatchModeLogsTheNoAddressLineAndEndsTheProcess) {
    state.runMode = RunMode::Batch;
    state.config = {.name = "nightly",
                    .host = "127.0.0.9",
                    .updateUrl = "http://127.83.47.3/u?h=<H>",
                    .user = "user",
                    .password = "pw"};
    state.nsLookupMode = true;

    // A scheduler must see the failure in the status, not only in the log.
    const auto batchRun = [this] {
        ReportBatchRun(state, RunAndRecord(state.Input()));
        std::exit(ExitStatus(state));
    };
    EXPECT_EXIT(batchRun(), ::testing::ExitedWithCode(1),
                "pelorus: Modus: Batch .*Keine Internetverbindung!");

    std::string log = Read(LogFile("nightly"));
    EXPECT_NE(log.find("] Modus: Batch | cfg: nightly         | Host: 127.0.0.9            | "
                       "NS-Lookup:                 | Online-IP:                 | "
                       "Status(Client): Keine Internetverbindung!\r\n"),
              std::string::npos)
        << log;
}

// Run after run against a provider on the machine: what each one came to.
TEST_F(UpdateCycleTest, EachRunSaysWhatCameOfIt) {
    using enum OutcomeKind;
    const std::string provider = "http://127.0.0.2/u?h=<H>&ip=<I>";
    const fs::path lastIpFile = dir / "IP" / "myhost.dnshome.de_ip";
    struct Step {
        const char* what;
        std::function<void()> before;
        bool forced;
        OutcomeKind kind;
    };
    const std::vector<Step> steps = {
        {"first run: sent, taken", [] {}, false, Accepted},
        {"the same address", [] {}, false, Unchanged},
        {"last address gone: sent, refused", [&] { fs::remove(lastIpFile); }, false, Refused},
        {"the refused request again", [] {}, false, RefusedBefore},
        {"forced: sent, asked to wait", [] {}, true, TryLater},
        {"forced while the provider's pause lasts", [] {}, true, Held},
        {"another provider, not listening",
         [&] { state.config.updateUrl = "http://127.0.0.3/u?h=<H>&ip=<I>"; }, true,
         ProviderOffline},
        {"an IPv6 template on a machine without IPv6",
         [&] { state.config.updateUrl = "http://127.0.0.2/u?h=<H>&ip6=<I6>"; }, false,
         NoIpv6Address},
    };
    state.ipServices = {"http://127.0.0.1"};
    state.config.updateUrl = provider;
    std::vector<OutcomeKind> kinds;
    const bool ran = test::RunInPrivateNetwork([&] {
        // The echo service answers each run's probe, then its request; the
        // IPv6-only run does not ask it.
        std::vector<std::string> echoes;
        for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
            echoes.insert(echoes.end(), {"", test::HttpResponse("200 OK", "203.0.113.7\n")});
        }
        test::LocalHttpServer echo(echoes, "127.0.0.1", 80);
        test::LocalHttpServer dns(
            {test::HttpResponse("200 OK", "good 203.0.113.7"),
             test::HttpResponse("200 OK", "badauth"), test::HttpResponse("200 OK", "911")},
            "127.0.0.2", 80);
        for (const Step& step : steps) {
            step.before();
            kinds.push_back(Run(step.forced).kind);
        }
    });
    if (!ran) GTEST_SKIP() << "needs a network namespace (root)";
    ASSERT_EQ(kinds.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(kinds[i], steps[i].kind) << steps[i].what;
    }
}

// Which runs ask for a proof: an accepted update starts one and stores its
// memo; an unchanged run asks once more only while the memo holds the same
// addresses unconfirmed; a refused update asks for none and leaves the memo.
TEST_F(UpdateCycleTest, AProofFollowsAnAcceptedUpdateAndAnOpenProofOfTheSameAddresses) {
    const fs::path memoFile = dir / "IP" / "myhost.dnshome.de_dns";
    const auto memoText = [](const char* ipv4, const char* proofState) {
        return std::string("ipv4=") + ipv4 + "\nipv6=\nreply=1798000000\nstate=" + proofState +
               "\nnotice=0\n";
    };
    const auto store = [&](const std::string& text) { std::ofstream(memoFile) << text; };
    struct Step {
        const char* what;
        std::function<void()> before;
        bool forced;
        OutcomeKind kind;
        bool proof;
        bool continued;
    };
    using enum OutcomeKind;
    const std::vector<Step> steps = {
        {"accepted", [] {}, false, Accepted, true, false},
        {"unchanged, its proof pending", [] {}, false, Unchanged, true, true},
        {"unchanged, not confirmed", [&] { store(memoText("203.0.113.7", "not-confirmed")); },
         false, Unchanged, true, true},
        {"unchanged, confirmed", [&] { store(memoText("203.0.113.7", "confirmed")); }, false,
         Unchanged, false, false},
        {"unchanged, not checkable", [&] { store(memoText("203.0.113.7", "not-checkable")); },
         false, Unchanged, false, false},
        {"unchanged, a proof of other addresses",
         [&] { store(memoText("198.51.100.4", "pending")); }, false, Unchanged, false, false},
        {"unchanged, a damaged memo", [&] { store("ipv4=203.0.113.7\nstate=pending\n"); }, false,
         Unchanged, false, false},
        {"refused", [&] { store(memoText("203.0.113.7", "pending")); }, true, Refused, false,
         false},
    };
    state.runMode = RunMode::Batch;
    state.ipServices = {"http://127.0.0.1"};
    state.config.updateUrl = "http://127.0.0.2/u?h=<H>&ip=<I>";
    std::vector<RunOutcome> outcomes;
    std::vector<std::string> memos;
    const bool ran = test::RunInPrivateNetwork([&] {
        std::vector<std::string> echoes;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            echoes.insert(echoes.end(), {"", test::HttpResponse("200 OK", "203.0.113.7\n")});
        }
        test::LocalHttpServer echo(echoes, "127.0.0.1", 80);
        test::LocalHttpServer provider({test::HttpResponse("200 OK", "good 203.0.113.7"),
                                        test::HttpResponse("200 OK", "badauth")},
                                       "127.0.0.2", 80);
        for (const Step& step : steps) {
            step.before();
            outcomes.push_back(Run(step.forced));
            memos.push_back(Read(memoFile));
        }
    });
    if (!ran) GTEST_SKIP() << "needs a network namespace (root)";
    ASSERT_EQ(outcomes.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const RunOutcome& run = outcomes[i];
        EXPECT_EQ(run.kind, step.kind) << step.what;
        ASSERT_EQ(run.proof.has_value(), step.proof) << step.what;
        EXPECT_EQ(ProofJobsOf(run).size(), step.proof ? 1u : 0u) << step.what;
        if (!run.proof) continue;
        const ProofJob& job = *run.proof;
        EXPECT_EQ(job.continued, step.continued) << step.what;
        EXPECT_EQ(job.target.host, "myhost.dnshome.de") << step.what;
        EXPECT_EQ(job.target.ipv4, "203.0.113.7") << step.what;
        EXPECT_FALSE(job.target.ipv6) << step.what;
        EXPECT_EQ(job.memo.ipv4, "203.0.113.7") << step.what;
        EXPECT_EQ(job.memoFile, memoFile.string()) << step.what;
        EXPECT_EQ(job.logFile, LogFile().string()) << step.what;
        EXPECT_EQ(job.recordHead,
                  "Modus: Batch | cfg: home            | Host: myhost.dnshome.de    | "
                  "Letzte-IP: 203.0.113.7     | Online-IP: 203.0.113.7     | ")
            << step.what;
        EXPECT_EQ(job.ipv6Note, "") << step.what;
        EXPECT_EQ(job.notCheckable, "") << step.what;
        // The memo on disk is the job's: written for a new proof, kept for a continued one.
        EXPECT_EQ(memos[i], ProofMemoText(job.memo)) << step.what;
    }
    // A new proof starts pending at the reply, its notice not yet shown.
    const ProofMemo& first = outcomes[0].proof->memo;
    EXPECT_EQ(first.state, ProofState::Pending);
    EXPECT_FALSE(first.noticeShown);
    EXPECT_LE(std::abs(first.replyTime - std::chrono::duration_cast<std::chrono::seconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count()),
              60);
    EXPECT_EQ(outcomes[2].proof->memo.state, ProofState::NotConfirmed);
    // The refused update left the memo as it was.
    EXPECT_EQ(memos.back(), memoText("203.0.113.7", "pending"));
}

// What a run of a single host name writes and shows, as it was before HOST
// took a list: the log, the files under "IP/", the texts and the stderr lines
// of one run of each kind, the clock's and the salt's digits masked.
TEST_F(UpdateCycleTest, ASingleNameWritesWhatItAlwaysWrote) {
    const auto masked = [](std::string text) {
        text = std::regex_replace(text, std::regex(R"(\[\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d\])"),
                                  "[stamp]");
        return std::regex_replace(text, std::regex(R"(\d\d:\d\d(:\d\d)?)"), "hh:mm");
    };
    const fs::path lastIpFile = dir / "IP" / "myhost.dnshome.de_ip";
    // The files under "IP/", by name.
    const auto files = [&] {
        std::string listed;
        for (const auto& entry : std::set<fs::path>(fs::directory_iterator(dir / "IP"), {})) {
            // The proof's memo came later and is AProofFollows...'s to check.
            if (entry.filename().string().ends_with("_dns")) continue;
            std::string content = Read(entry);
            // The refusal's salt and digest are new each time, the hold's end is a time.
            if (entry.filename().string().ends_with("_refused")) {
                content = content.substr(0, content.find('\n') + 1) + "salt, digest\n";
            }
            if (entry.filename().string().ends_with("_hold")) {
                content = std::regex_replace(content, std::regex(R"(^\d+\n)"), "time\n");
            }
            listed += entry.filename().string() + ": " + content + "\n";
        }
        return listed;
    };
    const struct {
        std::function<void()> before;
        bool forced;
    } steps[] = {
        {[] {}, false},                            // taken
        {[] {}, false},                            // the same address
        {[&] { fs::remove(lastIpFile); }, false},  // refused
        {[] {}, false},                            // the refusal stands
        {[] {}, true},                             // asked to wait
        {[] {}, true},                             // held
        {[&] { state.config.updateUrl = "http://127.0.0.3/u?h=<H>&ip=<I>"; }, true},  // offline
        {[&] { state.ipServices = {"http://127.0.0.9"}; }, false},                    // no address
    };
    state.runMode = RunMode::Batch;
    state.logLevel = "2";
    state.ipServices = {"http://127.0.0.1"};
    state.config.updateUrl = "http://127.0.0.2/u?h=<H>&ip=<I>";
    std::string told;
    const bool ran = test::RunInPrivateNetwork([&] {
        std::vector<std::string> echoes;
        for (int i = 0; i < 7; ++i) {
            echoes.insert(echoes.end(), {"", test::HttpResponse("200 OK", "203.0.113.7\n")});
        }
        test::LocalHttpServer echo(echoes, "127.0.0.1", 80);
        test::LocalHttpServer dns(
            {test::HttpResponse("200 OK", "good 203.0.113.7"),
             test::HttpResponse("200 OK", "badauth"), test::HttpResponse("200 OK", "911")},
            "127.0.0.2", 80);
        for (const auto& step : steps) {
            step.before();
            ::testing::internal::CaptureStderr();
            const RecordedRun run = RunAndRecord(state.Input(step.forced));
            ReportBatchRun(state, run);
            const std::string err = ::testing::internal::GetCapturedStderr();
            state.onlineIp = run.outcome.onlineIp;
            told += std::to_string(static_cast<int>(run.outcome.kind)) + " | " +
                    run.outcome.statusText + " | " + run.outcome.tooltip.value_or("-") + " | " +
                    err + files() + "\n";
        }
    });
    if (!ran) GTEST_SKIP() << "needs a network namespace (root)";
    const std::string expected =
        "8 | hh:mm | Status(Server): good 203.0.113.7 | Status(Server): good 203.0.113.7 | "
        "myhost.dnshome.de_ip: 203.0.113.7\n"
        "\n"
        "6 | hh:mm | Status(Client): nochg 203.0.113.7 | Status(Client): nochg 203.0.113.7 | "
        "myhost.dnshome.de_ip: 203.0.113.7\n"
        "\n"
        "10 | hh:mm | Status(Server): badauth | Status(Server): badauth | pelorus: Modus: Batch | "
        "cfg: home            | Host: myhost.dnshome.de    | Letzte-IP: Force-Update!   | "
        "Online-IP: 203.0.113.7     | Status(Server): badauth\n"
        "myhost.dnshome.de_ip: 203.0.113.7\n"
        "myhost.dnshome.de_refused: 203.0.113.7\n"
        "salt, digest\n"
        "\n"
        "\n"
        "4 | hh:mm | Status(Client): Vom Anbieter abgelehnt, Konfiguration unverändert! | "
        "Status(Client): Vom Anbieter abgelehnt, Konfiguration unverändert! | "
        "myhost.dnshome.de_ip: 203.0.113.7\n"
        "myhost.dnshome.de_refused: 203.0.113.7\n"
        "salt, digest\n"
        "\n"
        "\n"
        "9 | hh:mm | Status(Server): 911 | Status(Server): 911 | pelorus: Modus: Batch | cfg: home "
        "           | Host: myhost.dnshome.de    | Letzte-IP: Force-Update!   | Online-IP: "
        "203.0.113.7     | Status(Server): 911\n"
        "myhost.dnshome.de_hold: time\n"
        "127.0.0.2\n"
        "\n"
        "myhost.dnshome.de_refused: 203.0.113.7\n"
        "salt, digest\n"
        "\n"
        "\n"
        "5 | hh:mm | Status(Client): Anbieter bittet zu warten bis hh:mm | Status(Client): "
        "Anbieter bittet zu warten bis hh:mm | myhost.dnshome.de_hold: time\n"
        "127.0.0.2\n"
        "\n"
        "myhost.dnshome.de_refused: 203.0.113.7\n"
        "salt, digest\n"
        "\n"
        "\n"
        "7 | Modus: Batch | cfg: home            | Host: myhost.dnshome.de    | Letzte-IP: "
        "Force-Update!   | Online-IP: 203.0.113.7     | Status(Server): DynDNS-Server ist Offline! "
        "| Status(Server): DynDNS-Server ist Offline! | pelorus: Modus: Batch | cfg: home          "
        "  | Host: myhost.dnshome.de    | Letzte-IP: Force-Update!   | Online-IP: 203.0.113.7     "
        "| Status(Server): DynDNS-Server ist Offline!\n"
        "myhost.dnshome.de_hold: time\n"
        "127.0.0.2\n"
        "\n"
        "myhost.dnshome.de_refused: 203.0.113.7\n"
        "salt, digest\n"
        "\n"
        "\n"
        "2 | Modus: Batch | cfg: home            | Host: myhost.dnshome.de    | Letzte-IP:         "
        "        | Online-IP: 203.0.113.7     | Status(Client): Keine Internetverbindung! | "
        "Status(Client): Keine Internetverbindung! | pelorus: Modus: Batch | cfg: home            "
        "| Host: myhost.dnshome.de    | Letzte-IP:                 | Online-IP: 203.0.113.7     | "
        "Status(Client): Keine Internetverbindung!\n"
        "myhost.dnshome.de_hold: time\n"
        "127.0.0.2\n"
        "\n"
        "myhost.dnshome.de_refused: 203.0.113.7\n"
        "salt, digest\n"
        "\n"
        "\n"
        "----\n"
        "[stamp] Modus: Batch | cfg: home            | Host: myhost.dnshome.de    | Letzte-IP: "
        "Force-Update!   | Online-IP: 203.0.113.7     | Status(Server): good 203.0.113.7\r\n"
        "[stamp] Modus: Batch | cfg: home            | Host: myhost.dnshome.de    | Letzte-IP: "
        "203.0.113.7     | Online-IP: 203.0.113.7     | Status(Client): nochg\r\n"
        "[stamp] Modus: Batch | cfg: home            | Host: myhost.dnshome.de    | Letzte-IP: "
        "Force-Update!   | Online-IP: 203.0.113.7     | Status(Server): badauth\r\n"
        "[stamp] Modus: Batch | cfg: home            | Host: myhost.dnshome.de    | Letzte-IP: "
        "203.0.113.7     | Online-IP: 203.0.113.7     | Status(Client): Vom Anbieter abgelehnt, "
        "Konfiguration unverändert!\r\n"
        "[stamp] Modus: Batch | cfg: home            | Host: myhost.dnshome.de    | Letzte-IP: "
        "Force-Update!   | Online-IP: 203.0.113.7     | Status(Server): 911\r\n"
        "[stamp] Modus: Batch | cfg: home            | Host: myhost.dnshome.de    | Letzte-IP: "
        "Force-Update!   | Online-IP: 203.0.113.7     | Status(Client): Anbieter bittet zu warten "
        "bis hh:mm\r\n"
        "[stamp] Modus: Batch | cfg: home            | Host: myhost.dnshome.de    | Letzte-IP: "
        "Force-Update!   | Online-IP: 203.0.113.7     | Status(Server): DynDNS-Server ist "
        "Offline!\r\n"
        "[stamp] Modus: Batch | cfg: home            | Host: myhost.dnshome.de    | Letzte-IP:     "
        "            | Online-IP: 203.0.113.7     | Status(Client): Keine Internetverbindung!\r\n";
    EXPECT_EQ(masked(told) + "----\n" + masked(Read(LogFile())), expected);
}

// Three names at one provider, each an update of its own: its own request,
// files, refusal and hold, and its own record.
TEST_F(UpdateCycleTest, EachNameOfAListIsAnUpdateOfItsOwn) {
    using enum OutcomeKind;
    state.runMode = RunMode::Batch;
    state.logLevel = "2";
    state.ipServices = {"http://127.0.0.1"};
    state.config.host = "a.example.net, b.example.net ,c.example.net";
    state.config.updateUrl = "http://127.0.0.2/u?h=<H>&ip=<I>";
    struct Step {
        const char* what;
        std::function<void()> before;
        bool forced;
        std::vector<std::string> replies;  // in the order the names are asked
        std::vector<std::string> asked;
        std::vector<OutcomeKind> kinds;
    };
    const std::vector<Step> steps = {
        {"first run",
         [] {},
         false,
         {"good", "good", "good"},
         {"a", "b", "c"},
         {Accepted, Accepted, Accepted}},
        {"the same address", [] {}, false, {}, {}, {Unchanged, Unchanged, Unchanged}},
        {"forced, one name refused",
         [] {},
         true,
         {"good", "badauth", "good"},
         {"a", "b", "c"},
         {Accepted, Refused, Accepted}},
        {"a fourth name added",
         [&] { state.config.host += ", d.example.net"; },
         false,
         {"good"},
         {"d"},
         {Unchanged, RefusedBefore, Unchanged, Accepted}},
        {"forced, one name asked to wait",
         [] {},
         true,
         {"good", "good", "911", "good"},
         {"a", "b", "c", "d"},
         {Accepted, Accepted, TryLater, Accepted}},
        {"forced while that name's hold lasts",
         [] {},
         true,
         {"good", "good", "good"},
         {"a", "b", "d"},
         {Accepted, Accepted, Held, Accepted}},
    };
    std::vector<RunOutcome> outcomes;
    std::vector<std::vector<std::string>> asked;
    std::vector<std::string> told;
    const bool ran = test::RunInPrivateNetwork([&] {
        std::vector<std::string> echoes;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            // One probe and one request for the whole list.
            echoes.insert(echoes.end(), {"", test::HttpResponse("200 OK", "203.0.113.7\n")});
        }
        test::LocalHttpServer echo(echoes, "127.0.0.1", 80);
        // One provider for all runs, as a port just closed cannot be bound again.
        std::vector<std::string> replies;
        for (const Step& step : steps) {
            for (const std::string& reply : step.replies) {
                replies.push_back(test::HttpResponse("200 OK", reply));
            }
        }
        test::LocalHttpServer dns(replies, "127.0.0.2", 80);
        for (const Step& step : steps) {
            step.before();
            ::testing::internal::CaptureStderr();
            const RecordedRun run = RunAndRecord(state.Input(step.forced));
            ReportBatchRun(state, run);
            told.push_back(::testing::internal::GetCapturedStderr());
            outcomes.push_back(run.outcome);
        }
        std::vector<std::string> names;
        for (const std::string& request : dns.Requests()) {
            std::smatch host;
            std::regex_search(request, host, std::regex(R"(h=(\w)\.example\.net&)"));
            names.push_back(host.empty() ? request : host[1].str());
        }
        for (const Step& step : steps) {
            const std::size_t count = std::min(step.replies.size(), names.size());
            asked.emplace_back(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(count));
            names.erase(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(count));
        }
    });
    if (!ran) GTEST_SKIP() << "needs a network namespace (root)";
    ASSERT_EQ(outcomes.size(), steps.size());
    std::vector<std::string> recorded;  // the host column of each record, in order
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].what);
        EXPECT_EQ(asked[i], steps[i].asked);
        std::vector<OutcomeKind> kinds;
        for (const RunOutcome& host : outcomes[i].hosts) {
            kinds.push_back(host.kind);
            recorded.push_back(host.host);
        }
        EXPECT_EQ(kinds, steps[i].kinds);
    }
    std::vector<std::string> columns;
    const std::string log = Read(LogFile());
    const std::regex column(R"(\| Host: (\S+) +\| )");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), column);
         it != std::sregex_iterator(); ++it) {
        columns.push_back((*it)[1]);
    }
    EXPECT_EQ(columns, recorded);

    // The status bar: every name up to date, or the worst name's run.
    const std::regex clock(R"(^\d\d:\d\d:\d\d \| )");
    EXPECT_EQ(std::regex_replace(outcomes[0].statusText, clock, ""), "3 Hosts aktuell");
    EXPECT_EQ(std::regex_replace(outcomes[1].statusText, clock, ""), "3 Hosts aktuell");
    EXPECT_EQ(std::regex_replace(outcomes[2].statusText, clock, ""),
              "b.example.net | Status(Server): badauth");
    EXPECT_EQ(outcomes[2].kind, Refused);
    EXPECT_EQ(outcomes[5].kind, Held);
    EXPECT_TRUE(StartsWith(std::regex_replace(outcomes[5].statusText, clock, ""),
                           "c.example.net | Status(Client): Anbieter bittet zu warten bis "))
        << outcomes[5].statusText;
    // The tooltip: each name on a line of its own, with its state.
    EXPECT_EQ(outcomes[3].tooltip,
              "a.example.net | Status(Client): nochg 203.0.113.7\n"
              "b.example.net | Status(Client): Vom Anbieter abgelehnt, Konfiguration "
              "unverändert!\n"
              "c.example.net | Status(Client): nochg 203.0.113.7\n"
              "d.example.net | Status(Server): good");
    // Batch mode: a line on stderr for each name the provider refused or put off.
    EXPECT_EQ(told[0], "");
    EXPECT_EQ(told[2], "pelorus: " + outcomes[2].hosts[1].line + "\n");
    EXPECT_EQ(told[3], "");
    EXPECT_EQ(told[4], "pelorus: " + outcomes[4].hosts[2].line + "\n");
    // Each name's files: its address, and the hold only where it was asked
    // for (the held name's address went with the forced runs).
    for (const char* name : {"a", "b", "d"}) {
        EXPECT_EQ(Read(dir / "IP" / (name + std::string(".example.net_ip"))), "203.0.113.7")
            << name;
    }
    EXPECT_FALSE(fs::exists(dir / "IP" / "c.example.net_ip"));
    EXPECT_TRUE(fs::exists(dir / "IP" / "c.example.net_hold"));
    EXPECT_FALSE(fs::exists(dir / "IP" / "a.example.net_hold"));
}

TEST(OutcomeKind, SaysWhetherTheRunFailedAndWhetherItIsLogged) {
    using enum OutcomeKind;
    const struct {
        OutcomeKind kind;
        bool failed;
        bool loggedAtLevel1;
    } cases[] = {
        {FormIncomplete, false, false}, {BadTemplate, true, true},     {NoAddress, true, true},
        {NoIpv6Address, true, true},    {RefusedBefore, false, true},  {Held, false, true},
        {Unchanged, false, false},      {ProviderOffline, true, true}, {Accepted, false, true},
        {TryLater, false, true},        {Refused, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(RunFailed(c.kind), c.failed);
        EXPECT_EQ(RecordLogged(c.kind, "1"), c.loggedAtLevel1);
        // Any other level logs every run that made a line.
        EXPECT_EQ(RecordLogged(c.kind, "2"), c.kind != FormIncomplete);
    }
}

}  // namespace
}  // namespace pelorus
