#include <gtest/gtest.h>
#include <string>

#include "support/local_http_server.h"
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

TEST(VersionCheck, ThePublishedStampDecidesAgainstTheBuildsOwn) {
    const std::string own = "201805260000";
    const struct {
        const char* body;
        VersionVerdict verdict;
    } cases[] = {
        {" 201805270000\r\n", VersionVerdict::Newer},
        {"201805260000\n", VersionVerdict::Current},
        {"201805250000", VersionVerdict::Current},
        {"Wartungsarbeiten", VersionVerdict::Current},  // sorts after, but no number
    };
    for (const auto& c : cases) {
        LocalHttpServer server({HttpResponse("200 OK", c.body)});
        EXPECT_EQ(CheckPublishedVersion(server.Url("/pelorus.version"), own), c.verdict) << c.body;
        ASSERT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(server.Requests()[0].rfind("GET /pelorus.version HTTP/1.1\r\n", 0), 0u);
    }
}

TEST(VersionCheck, NoReplyMeansTheServerIsUnreachable) {
    const std::string closed =
        "http://127.0.0.1:" + std::to_string(LocalHttpServer::ClosedPort()) + "/pelorus.version";
    EXPECT_EQ(CheckPublishedVersion(closed, "201805260000"), VersionVerdict::Unreachable);
    LocalHttpServer empty({HttpResponse("200 OK", "")});
    EXPECT_EQ(CheckPublishedVersion(empty.Url("/pelorus.version"), "201805260000"),
              VersionVerdict::Unreachable);
}

}  // namespace
}  // namespace pelorus
