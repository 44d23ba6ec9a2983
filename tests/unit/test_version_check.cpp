#include <gtest/gtest.h>
#include <string>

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

}  // namespace
}  // namespace pelorus
