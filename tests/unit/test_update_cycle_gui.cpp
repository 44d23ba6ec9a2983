// GUI-mode update runs against real local HTTP servers on port 80, in a
// network namespace of the test's own so that nothing else is disturbed.
#include <sched.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <net/if.h>
#include <optional>
#include <regex>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>

#include "core/text.h"
#include "core/work_files.h"
#include "support/local_http_server.h"
#include "support/private_network.h"
#include "support/run_setup.h"
#include "support/temp_dir.h"
#include "ui/outcome_view.h"
#include "update/update_cycle.h"

namespace pelorus {
namespace {

using test::HttpResponse;
using test::LocalHttpServer;
using test::ReadFile;
using test::RunFolder;
using test::RunInPrivateNetwork;
using test::TempDir;
namespace fs = std::filesystem;

constexpr const char* kOnline = "203.0.113.7";
// Differs from kOnline, so a case that starts with it has a changed address and must contact the
// provider.
constexpr const char* kEarlier = "198.51.100.1";

TEST(GuiUpdateRun, ReportsEachOutcomeInStatusBarTrayAndLog) {
    struct Case {
        const char* what;
        const char* lastIpBefore;          // nullptr: no last-IP file
        std::optional<std::string> reply;  // nothing: the provider does not listen
        std::string status;                // regular expression for the status bar
        std::string tooltip;
        std::optional<TrayPicture> tray;  // nothing: the picture is left alone
        std::string lastIpAfter;
        std::string logged;  // "" : nothing logged
    };
    const std::string time = R"(  \d\d:\d\d:\d\d \| )";
    const std::string head = "Modus: GUI   | cfg: home            | Host: myhost.dnshome.de    | ";
    const Case cases[] = {
        {"accepted update", nullptr, std::string("good 203.0.113.7\r\n"),
         time + R"(Status\(Server\): good 203\.0\.113\.7)", "Status(Server): good 203.0.113.7",
         TrayPicture::Normal, kOnline,
         head + "Letzte-IP: Force-Update!   | Online-IP: 203.0.113.7     | "
                "Status(Server): good 203.0.113.7"},
        {"nochg from the provider", kEarlier, std::string("<html><b>nochg</b></html>"),
         time + R"(Status\(Server\): nochg)", "Status(Server): nochg", TrayPicture::Normal, kOnline,
         head + "Letzte-IP: 198.51.100.1    | Online-IP: 203.0.113.7     | Status(Server): nochg"},
        {"refused update", kEarlier, std::string("badauth"), time + R"(Status\(Server\): badauth)",
         "Status(Server): badauth", TrayPicture::Error, kOnline,
         head +
             "Letzte-IP: 198.51.100.1    | Online-IP: 203.0.113.7     | Status(Server): badauth"},
        {"unchanged address", kOnline, std::nullopt,
         time + R"(Status\(Client\): nochg 203\.0\.113\.7)", "Status(Client): nochg 203.0.113.7",
         std::nullopt, kOnline, ""},
        {"provider offline", kEarlier, std::nullopt,
         "  " + std::regex_replace(head, std::regex(R"([|.()])"), R"(\$&)") +
             R"(Letzte-IP: 198\.51\.100\.1    \| Online-IP: 203\.0\.113\.7     \| )"
             R"(Status\(Server\): DynDNS-Server ist Offline!)",
         "Status(Server): DynDNS-Server ist Offline!", TrayPicture::Error, kEarlier,
         head + "Letzte-IP: 198.51.100.1    | Online-IP: 203.0.113.7     | "
                "Status(Server): DynDNS-Server ist Offline!"},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunFolder folder;
        const TempDir& app = folder.app;
        folder.state.config = {.name = "home",
                               .host = "myhost.dnshome.de",
                               .updateUrl = "http://127.0.0.2/u?h=<H>&ip=<I>",
                               .user = "user",
                               .password = "pw"};
        if (c.lastIpBefore != nullptr)
            test::WriteFile(app / "IP/myhost.dnshome.de_ip", c.lastIpBefore);
        RunOutcome outcome;

        std::vector<std::string> providerRequests;
        const bool ran = RunInPrivateNetwork([&] {
            // The echo service answers the probe's connection, then the request.
            LocalHttpServer echo({"", HttpResponse("200 OK", std::string(kOnline) + "\n")},
                                 "127.0.0.1", 80);
            std::optional<LocalHttpServer> provider;
            if (c.reply)
                provider.emplace(std::vector{HttpResponse("200 OK", *c.reply)}, "127.0.0.2", 80);
            outcome = folder.RunOnce();
            if (provider) providerRequests = provider->Requests();
        });
        if (!ran) GTEST_SKIP() << "needs a network namespace (root)";

        // The status bar shows the text behind two blanks.
        EXPECT_TRUE(std::regex_match("  " + outcome.statusText, std::regex(c.status)))
            << outcome.statusText;
        EXPECT_EQ(outcome.tooltip.value_or(""), c.tooltip);
        EXPECT_EQ(ui::TrayPictureOf(outcome.kind), c.tray);  // nothing: the picture is left alone
        EXPECT_EQ(ReadFile(app / "IP/myhost.dnshome.de_ip").value_or(""), c.lastIpAfter);
        if (c.reply) {
            ASSERT_EQ(providerRequests.size(), 1u);
            EXPECT_EQ(providerRequests[0].substr(0, providerRequests[0].find("\r\n")),
                      "GET /u?h=myhost.dnshome.de&ip=203.0.113.7 HTTP/1.1");
        }
        const std::string log = ReadFile(outcome.paths.logFile).value_or("");
        if (c.logged.empty()) {
            EXPECT_EQ(log, "");
        } else {
            ASSERT_GE(log.size(), 22u);
            EXPECT_EQ(log.substr(22), c.logged + "\r\n");
        }
        EXPECT_TRUE(std::regex_match(outcome.nextRunTime, std::regex(R"(\d\d:\d\d:\d\d)")));
    }
}

// What a reply leaves behind: the address stored (accepted or refused), a
// refusal memo that stops it going again, or a hold and nothing stored.
TEST(GuiUpdateRun, TheReplyIsJudgedByItsLinesItsStatusAndTheConfigurationsOwnWords) {
    enum Effect { Accepted, Refused, Held };
    const struct {
        const char* what;
        std::string response;
        const char* good;
        Effect effect;
    } cases[] = {
        // One line per host name of a multi-host update: joined, "911911" was a refusal.
        {"911 twice", HttpResponse("200 OK", "911\n911\n"), "", Held},
        {"a good and a 911", HttpResponse("200 OK", "good 203.0.113.7\n911\n"), "", Held},
        {"bold without its end", HttpResponse("200 OK", "<b>good 203.0.113.7"), "", Accepted},
        {"a 404 page saying good", HttpResponse("404 Not Found", "<p>gone for good</p>"), "",
         Refused},
        {"another provider's words", HttpResponse("200 OK", "Updated 1 host(s) to 203.0.113.7"), "",
         Refused},
        {"its words in GOOD", HttpResponse("200 OK", "Updated 1 host(s) to 203.0.113.7"),
         "OK, Updated", Accepted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunFolder folder;
        const TempDir& app = folder.app;
        // Pasted with blanks around it.
        folder.state.config = {.name = "home",
                               .host = " myhost.dnshome.de\t",
                               .updateUrl = "http://127.0.0.2/u?h=<H>&ip=<I>",
                               .user = "user",
                               .password = "pw"};
        folder.state.config.goodWords = c.good;
        test::WriteFile(app / "IP/myhost.dnshome.de_ip", kEarlier);
        RunOutcome outcome;
        std::vector<std::string> requests;
        const bool ran = RunInPrivateNetwork([&] {
            LocalHttpServer echo({"", HttpResponse("200 OK", std::string(kOnline) + "\n")},
                                 "127.0.0.1", 80);
            LocalHttpServer provider({c.response}, "127.0.0.2", 80);
            outcome = folder.RunOnce();
            requests = provider.Requests();
        });
        if (!ran) GTEST_SKIP() << "needs a network namespace (root)";

        ASSERT_EQ(requests.size(), 1u);
        EXPECT_TRUE(requests[0].starts_with("GET /u?h=myhost.dnshome.de&ip=203.0.113.7 "))
            << requests[0];
        EXPECT_EQ(ui::TrayPictureOf(outcome.kind),
                  c.effect == Accepted ? TrayPicture::Normal : TrayPicture::Error);
        EXPECT_EQ(ReadFile(app / "IP/myhost.dnshome.de_ip").value_or(""),
                  c.effect == Held ? kEarlier : kOnline);
        EXPECT_EQ(fs::exists(app / "IP/myhost.dnshome.de_refused"), c.effect == Refused);
        EXPECT_EQ(fs::exists(app / "IP/myhost.dnshome.de_hold"), c.effect == Held);
        // Only files of the host name without its blanks.
        for (const auto& entry : fs::directory_iterator(app / "IP")) {
            EXPECT_TRUE(entry.path().filename().string().starts_with("myhost.dnshome.de_"))
                << entry.path();
        }
    }
}

TEST(GuiUpdateRun, LogsUnderTheConfigurationsNameAlsoOnALookupRun) {
    RunFolder folder(std::vector<std::string>{});  // no address: a logged outcome, no network
    const TempDir& app = folder.app;
    folder.state.nsLookupMode = true;
    // Dotted: the lookup needs no resolver.
    folder.state.config = {.name = "home",
                           .host = "203.0.113.9",
                           .updateUrl = "http://127.0.0.2/u?h=<H>",
                           .user = "user",
                           .password = "pw"};
    folder.RunOnce();
    const std::string day = DateStamp();
    EXPECT_FALSE(fs::exists(app / ("Logs/_" + day + ".txt")));
    const std::string log = ReadFile(app / ("Logs/home_" + day + ".txt")).value_or("");
    EXPECT_NE(log.find("| NS-Lookup: " + std::string(15, ' ') + " | Online-IP: "),
              std::string::npos)
        << log;
}

}  // namespace
}  // namespace pelorus
