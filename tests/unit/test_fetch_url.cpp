#include <poll.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <thread>

#include "support/local_http_server.h"
#include "support/temp_dir.h"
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

TEST(FetchUrl, ErrorPagesAreRepliesButAnEmptyBodyIsNone) {
    LocalHttpServer server({HttpResponse("404 Not Found", "198.51.100.4"),
                            HttpResponse("500 Internal Server Error", "")});
    EXPECT_EQ(FetchUrl(server.Url("/a"), "agent", false), "198.51.100.4");
    EXPECT_EQ(FetchUrl(server.Url("/b"), "agent", false), std::nullopt);
}

TEST(FetchAnswer, CarriesTheStatusAndRetryAfterAlsoWithoutABody) {
    LocalHttpServer server({HttpResponse("503 Service Unavailable", "", "Retry-After: 120\r\n"),
                            HttpResponse("429 Too Many Requests", "slow down",
                                         "Retry-After: Wed, 21 Oct 2026 07:28:00 GMT\r\n"),
                            HttpResponse("200 OK", "good")});
    auto unavailable = FetchAnswer(server.Url("/a"), "agent", false);
    ASSERT_TRUE(unavailable);
    EXPECT_EQ(unavailable->httpStatus, 503);
    EXPECT_EQ(unavailable->body, "");
    EXPECT_EQ(unavailable->retryAfter, "120");
    auto tooMany = FetchAnswer(server.Url("/b"), "agent", false);
    ASSERT_TRUE(tooMany);
    EXPECT_EQ(tooMany->httpStatus, 429);
    EXPECT_EQ(tooMany->body, "slow down");
    EXPECT_EQ(tooMany->retryAfter, "Wed, 21 Oct 2026 07:28:00 GMT");
    auto good = FetchAnswer(server.Url("/c"), "agent", false);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->httpStatus, 200);
    EXPECT_EQ(good->retryAfter, "");
}

TEST(FetchUrl, NoReplyWhenNothingListensOrTheUrlIsUnusable) {
    std::string closed = "http://127.0.0.1:" + std::to_string(LocalHttpServer::ClosedPort());
    EXPECT_EQ(FetchUrl(closed, "agent", false), std::nullopt);
    EXPECT_EQ(FetchUrl("", "agent", false), std::nullopt);
}

TEST(FetchUrl, OnlyHttpAndHttpsAreFetched) {
    test::TempDir dir;
    test::WriteFile(dir / "secret", "203.0.113.7");
    for (const std::string& url :
         {"file://" + dir / "secret", std::string("dict://127.0.0.1/x"),
          std::string("ftp://127.0.0.1/x"), std::string("gopher://127.0.0.1/x")}) {
        EXPECT_EQ(FetchUrl(url, "agent", false), std::nullopt) << url;
        EXPECT_EQ(FetchUrl(url), std::nullopt) << url;
    }
    // Nor may a redirect lead there.
    LocalHttpServer server(
        {HttpResponse("302 Found", "", "Location: file://" + dir / "secret" + "\r\n")});
    EXPECT_EQ(FetchUrl(server.Url("/")), std::nullopt);
}

TEST(FetchUrl, ARedirectLoopEnds) {
    std::vector<std::string> loop(31, HttpResponse("302 Found", "again", "Location: /again\r\n"));
    LocalHttpServer server(loop);
    EXPECT_EQ(FetchUrl(server.Url("/again")), std::nullopt);
    EXPECT_EQ(server.Requests().size(), 31u);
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

TEST(FetchApi, SendsTheMethodHeadersAndBodyAndFollowsNoRedirect) {
    // A redirect must not carry the caller's Authorization header to another place.
    LocalHttpServer server({HttpResponse("307 Temporary Redirect", R"({"success":false})",
                                         "Location: /elsewhere\r\nRetry-After: 5\r\n")});
    const ApiCall call{"PATCH",
                       server.Url("/zones/z/dns_records/r"),
                       {"Authorization: Bearer t0ken", "Content-Type: application/json"},
                       R"({"content":"203.0.113.7"})"};
    auto reply = FetchApi(call, "Pelorus/18.5", false);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->httpStatus, 307);
    EXPECT_EQ(reply->body, R"({"success":false})");
    EXPECT_EQ(reply->retryAfter, "5");
    const auto& requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& request = requests[0];
    EXPECT_TRUE(request.starts_with("PATCH /zones/z/dns_records/r HTTP/1.1\r\n")) << request;
    EXPECT_EQ(HeaderNames(request),
              (std::set<std::string>{"Host", "User-Agent", "Accept", "Authorization",
                                     "Content-Type", "Content-Length"}));
    EXPECT_TRUE(request.ends_with("\r\n\r\n" + call.body)) << request;

    // Only https where the caller asks for it.
    EXPECT_EQ(FetchApi(call, "agent", true), std::nullopt);
}

// A server on 127.0.0.1 that reads one request and hands the connection to
// `answer`, for replies that arrive slowly or never end.
class BehavingServer {
public:
    explicit BehavingServer(std::function<void(int client)> answer) : answer_(std::move(answer)) {
        std::tie(listener_, port_) = test::BindTcp("127.0.0.1", 0, 4);
        thread_ = std::thread([this] {
            pollfd waiter{listener_, POLLIN, 0};
            if (poll(&waiter, 1, 5000) <= 0) return;
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            std::string request;
            char chunk[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = recv(client, chunk, sizeof chunk, 0);
                if (got <= 0) break;
                request.append(chunk, static_cast<std::size_t>(got));
            }
            answer_(client);
            close(client);
        });
    }
    ~BehavingServer() {
        done_ = true;
        thread_.join();
        close(listener_);
    }
    BehavingServer(const BehavingServer&) = delete;
    BehavingServer& operator=(const BehavingServer&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    /// Whether the client is gone: answers stop once it is.
    bool Done() const { return done_; }

    /// Sends `data`; false once the client has hung up or the test ended.
    bool Send(int client, const std::string& data) const {
        return !done_ && send(client, data.data(), data.size(), MSG_NOSIGNAL) ==
                             static_cast<ssize_t>(data.size());
    }

private:
    std::function<void(int)> answer_;
    std::atomic<bool> done_{false};
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

class FetchLimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = CurrentFetchLimits();
        SetFetchLimits({.stallSeconds = 2, .totalSeconds = 60, .maxBodyBytes = 1024 * 1024});
    }
    // A fetch the limits end returns well before this, also on a loaded machine;
    // one they fail to end runs for ever.
    static constexpr double kEndedSeconds = 30.0;
    void TearDown() override { SetFetchLimits(saved_); }

    // Runs one fetch and reports how long it took.
    std::optional<std::string> TimedFetch(const std::string& url, double& seconds) {
        const auto start = std::chrono::steady_clock::now();
        auto reply = FetchUrl(url, "agent", false);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return reply;
    }

    FetchLimits saved_;
};

TEST(FetchLimits, TheProgramWaitsAMinuteForDataTwoInAllAndTakes64KiB) {
    const FetchLimits limits;
    EXPECT_EQ(limits.stallSeconds, 60);
    EXPECT_EQ(limits.totalSeconds, 120);
    EXPECT_EQ(limits.maxBodyBytes, 64u * 1024);
}

TEST_F(FetchLimitsTest, CollectsABodyLargerThanSeveralBufferSteps) {
    std::string body(768 * 1024 + 17, 'x');
    body.back() = 'y';
    LocalHttpServer server({HttpResponse("200 OK", body)});
    auto reply = FetchUrl(server.Url("/big"), "agent", false);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->size(), body.size());
    EXPECT_EQ(reply->back(), 'y');
}

TEST_F(FetchLimitsTest, AServerThatNeverAnswersFailsAfterTheStallLimit) {
    BehavingServer server([&server](int) {
        while (!server.Done()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    double seconds = 0;
    EXPECT_EQ(TimedFetch(server.Url(), seconds), std::nullopt);
    EXPECT_GE(seconds, 1.5);
    EXPECT_LT(seconds, kEndedSeconds);
}

TEST_F(FetchLimitsTest, AnApiCallIsBoundedAsAFetchIs) {
    BehavingServer server([&server](int) {
        while (!server.Done()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(FetchApi({"GET", server.Url(), {}, {}}, "agent", false), std::nullopt);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              kEndedSeconds);
}

TEST_F(FetchLimitsTest, ATrickleForEverFails) {
    BehavingServer server([&server](int client) {
        if (!server.Send(client, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")) return;
        while (server.Send(client, "1"))
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    });
    double seconds = 0;
    EXPECT_EQ(TimedFetch(server.Url(), seconds), std::nullopt);
    EXPECT_LT(seconds, kEndedSeconds);
}

TEST_F(FetchLimitsTest, ATrickleFastEnoughForTheStallRuleEndsAtTheTotalLimit) {
    SetFetchLimits({.stallSeconds = 2, .totalSeconds = 4, .maxBodyBytes = 1024 * 1024});
    BehavingServer server([&server](int client) {
        if (!server.Send(client, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")) return;
        // Five bytes a second: well above the stall rule's one.
        while (server.Send(client, "1"))
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    });
    double seconds = 0;
    EXPECT_EQ(TimedFetch(server.Url(), seconds), std::nullopt);
    EXPECT_GE(seconds, 3.5);
    EXPECT_LT(seconds, kEndedSeconds);
}

TEST_F(FetchLimitsTest, AnEndlessStreamFailsAtTheCap) {
    BehavingServer server([&server](int client) {
        if (!server.Send(client, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return;
        const std::string block(65536, 'x');
        while (server.Send(client, block)) {
        }
    });
    double seconds = 0;
    EXPECT_EQ(TimedFetch(server.Url(), seconds), std::nullopt);
    EXPECT_LT(seconds, kEndedSeconds);
}

TEST_F(FetchLimitsTest, ADeclaredBodyOverTheCapFailsAndOneAtTheCapArrives) {
    const std::string atCap(1024 * 1024, 'y');
    LocalHttpServer server({HttpResponse("200 OK", atCap + "z"), HttpResponse("200 OK", atCap)});
    EXPECT_EQ(FetchUrl(server.Url("/over"), "agent", false), std::nullopt);
    auto reply = FetchUrl(server.Url("/at"), "agent", false);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->size(), atCap.size());
}

TEST_F(FetchLimitsTest, ASlowButMovingReplyCompletes) {
    const std::string body = "198.51.100.23 is the address this reply spells out slowly";
    BehavingServer server([&server, &body](int client) {
        if (!server.Send(client, "HTTP/1.1 200 OK\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\n\r\n")) {
            return;
        }
        // 20 bytes a second, for longer than the stall limit.
        for (char c : body) {
            if (!server.Send(client, std::string(1, c))) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    double seconds = 0;
    EXPECT_EQ(TimedFetch(server.Url(), seconds), body);
    EXPECT_GT(seconds, 2.5);
}

}  // namespace
}  // namespace pelorus
