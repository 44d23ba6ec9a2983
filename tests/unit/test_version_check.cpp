#include <poll.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>

#include "support/local_http_server.h"
#include "update/fetch_url.h"
#include "update/version_check.h"

namespace pelorus {
namespace {

using test::HttpResponse;
using test::LocalHttpServer;

TEST(VersionCheck, TextsAreReadAsNumbersAndComparedByCodeUnits) {
    const struct {
        const char* text;
        bool numeric;
    } numbers[] = {
        {"201805260000", true}, {"0", true},       {"0.0", false},
        {"-0", false},          {"2018,06", true}, {",5", true},
        {"  12abc", true},      {"1e3", true},     {"$1F", true},
        {"%0", false},          {"%10", true},     {"+Infinity", true},
        {"-INFINITY", true},    {"NaN", false},    {"0x1A", false},
        {"abc", false},         {"", false},       {"inf", false},
    };
    for (const auto& n : numbers) EXPECT_EQ(IsNumeric(n.text), n.numeric) << n.text;

    EXPECT_TRUE(IsOrdinallyGreater("201805270000", "201805260000"));
    EXPECT_TRUE(IsOrdinallyGreater("2018052600001", "201805260000"));  // longer, same start
    EXPECT_FALSE(IsOrdinallyGreater("20180526", "201805260000"));
    EXPECT_FALSE(IsOrdinallyGreater("201805260000", "201805260000"));
    EXPECT_FALSE(IsOrdinallyGreater("2018,06", "201805260000"));  // "," sorts below digits
    // UTF-16 code units, not code points: U+FFFD is greater than U+10000.
    EXPECT_TRUE(IsOrdinallyGreater("\xEF\xBF\xBD", "\xF0\x90\x80\x80"));
    EXPECT_EQ(CleanVersionText("  2018\r\n05 \n"), "201805");
}

TEST(VersionCheck, OnlyTwelveDigitsOrMoreAreABuildStamp) {
    for (const char* stamp : {"201805260000", "2018052600001"}) EXPECT_TRUE(IsBuildStamp(stamp));
    // An address, an error page, a shorter beginning: none says which build is out.
    for (const char* other : {"203.0.113.7", "20180526", "0", "2018,06", "", "20180526000a",
                              "<html>Anmelden</html>", " 201805260000", "+201805260000"}) {
        EXPECT_FALSE(IsBuildStamp(other)) << other;
    }
}

// On plain http a captive portal, or anyone on the way, answers for the
// maker's site. The answers over https: the GUI's tests in the network harness.
TEST(VersionCheck, AVersionFileOnPlainHttpIsNeverAsked) {
    LocalHttpServer server({HttpResponse("200 OK", "209912310000")});
    EXPECT_EQ(CheckPublishedVersion(server.Url("/pelorus.version"), "201805260000"),
              VersionVerdict::Unreachable);
    // The server's one answer is still there for the next request: this one.
    EXPECT_TRUE(FetchUrl(server.Url("/after"), "test", false));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(server.Requests()[0].starts_with("GET /after ")) << server.Requests()[0];
    const std::string closed =
        "https://127.0.0.1:" + std::to_string(LocalHttpServer::ClosedPort()) + "/pelorus.version";
    EXPECT_EQ(CheckPublishedVersion(closed, "201805260000"), VersionVerdict::Unreachable);
}

// The check waits on the network off the GUI thread with a cancel of its own:
// the runs' cancel, set while a run is ended, leaves it going, and its own
// ends it while it waits for a server that never answers.
TEST(VersionCheck, HasACancelOfItsOwn) {
    const auto [listener, port] = test::BindTcp("127.0.0.1", 0, 1);
    ASSERT_GE(listener, 0);
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/pelorus.version";

    SetTransfersCancelled(true);
    std::atomic<bool> cancel{false};
    auto verdict = std::async(std::launch::async,
                              [&] { return CheckPublishedVersion(url, "201805260000", &cancel); });
    pollfd waiter{listener, POLLIN, 0};
    const bool asked = poll(&waiter, 1, 30000) == 1;
    const int client = asked ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    SetTransfersCancelled(false);
    cancel = true;
    // Well within the transfer's own limits: the cancel, not a time-out, ends it.
    ASSERT_EQ(verdict.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(verdict.get(), VersionVerdict::Unreachable);
    EXPECT_TRUE(asked);
    if (client >= 0) close(client);
    close(listener);
}

}  // namespace
}  // namespace pelorus
