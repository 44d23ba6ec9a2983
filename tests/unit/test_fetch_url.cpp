#include <gtest/gtest.h>
#include <set>
#include <sstream>

#include "support/local_http_server.h"
#include "update/fetch_url.h"

namespace pelorus {
namespace {

using test::HttpResponse;
using test::LocalHttpServer;

std::set<std::string> HeaderNames(const std::string& request) {
    std::set<std::string> names;
    std::istringstream lines(request);
    std::string line;
    std::getline(lines, line);  // request line
    while (std::getline(lines, line) && line != "\r") {
        names.insert(line.substr(0, line.find(':')));
    }
    return names;
}

TEST(FetchUrl, SendsOnlyTheLibraryDefaultHeadersWithTheGivenAgent) {
    LocalHttpServer server({HttpResponse("200 OK", "203.0.113.7\n")});
    auto reply = FetchUrl(server.Url("/text"), "Pelorus/18.5", false);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, "203.0.113.7\n");
    const std::string& request = server.Requests().at(0);
    EXPECT_TRUE(request.starts_with("GET /text HTTP/1.1\r\n")) << request;
    EXPECT_NE(request.find("\r\nUser-Agent: Pelorus/18.5\r\n"), std::string::npos) << request;
    EXPECT_EQ(HeaderNames(request), (std::set<std::string>{"Host", "User-Agent", "Accept"}));
}

TEST(FetchUrl, ReplyIsTheBodyUpToItsFirstZeroByteWithInvalidUtf8Replaced) {
    std::string body(
        "ab\xff"
        "c\0tail",
        8);
    LocalHttpServer server({HttpResponse("200 OK", body)});
    auto reply = FetchUrl(server.Url("/"), "agent", false);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply,
              "ab\xEF\xBF\xBD"
              "c");
}

TEST(FetchUrl, CollectsABodyLargerThanSeveralBufferSteps) {
    std::string body(1536 * 1024 + 17, 'x');
    body.back() = 'y';
    LocalHttpServer server({HttpResponse("200 OK", body)});
    auto reply = FetchUrl(server.Url("/big"), "agent", false);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->size(), body.size());
    EXPECT_EQ(reply->back(), 'y');
}

TEST(FetchUrl, ErrorPagesAreRepliesButAnEmptyBodyIsNone) {
    LocalHttpServer server({HttpResponse("404 Not Found", "198.51.100.4"),
                            HttpResponse("500 Internal Server Error", "")});
    EXPECT_EQ(FetchUrl(server.Url("/a"), "agent", false), "198.51.100.4");
    EXPECT_EQ(FetchUrl(server.Url("/b"), "agent", false), std::nullopt);
}

TEST(FetchUrl, NoReplyWhenNothingListensOrTheUrlIsUnusable) {
    std::string closed = "http://127.0.0.1:" + std::to_string(LocalHttpServer::ClosedPort());
    EXPECT_EQ(FetchUrl(closed, "agent", false), std::nullopt);
    EXPECT_EQ(FetchUrl("", "agent", false), std::nullopt);
}

TEST(FetchUrl, FollowsARedirectOnlyWhenAsked) {
    LocalHttpServer server({HttpResponse("302 Found", "moved", "Location: /there\r\n"),
                            HttpResponse("302 Found", "moved", "Location: /there\r\n"),
                            HttpResponse("200 OK", "arrived")});
    EXPECT_EQ(FetchUrl(server.Url("/here"), "agent", false), "moved");
    EXPECT_EQ(FetchUrl(server.Url("/here")), "arrived");
    const auto& requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requests[2].starts_with("GET /there ")) << requests[2];
    EXPECT_NE(requests[2].find("User-Agent: " + std::string(kBrowserUserAgent) + "\r\n"),
              std::string::npos);
}

}  // namespace
}  // namespace pelorus
