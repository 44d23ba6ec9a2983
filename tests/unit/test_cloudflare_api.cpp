#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/local_http_server.h"
#include "update/cloudflare_api.h"

namespace pelorus {
namespace {

using test::HttpResponse;
using test::LocalHttpServer;

// Reply bodies as Cloudflare's API documentation and its users' reports show them.
const char* const kInvalidHeaders =
    R"({"success":false,"errors":[{"code":6003,"message":"Invalid request headers",)"
    R"("error_chain":[{"code":6111,"message":"Invalid format for Authorization header"}]}],)"
    R"("messages":[],"result":null})";
const char* const kInvalidToken =
    R"({"success":false,"errors":[{"code":1000,"message":"Invalid API Token"}],"messages":[],"result":null})";
const char* const kAuthenticationError =
    R"({"success":false,"errors":[{"code":10000,"message":"Authentication error"}],"messages":[],"result":null})";
const char* const kNoZoneList =
    R"({"success":false,"errors":[{"code":0,"message":"Actor 'com.cloudflare.api.token.0123' )"
    R"(requires permission 'com.cloudflare.api.account.zone.list' to list zones"}],)"
    R"("messages":[],"result":null})";
const char* const kUnauthorizedResource =
    R"({"success":false,"errors":[{"code":9109,"message":"Unauthorized to access requested resource"}],"messages":[],"result":null})";
const char* const kRecordGone =
    R"({"result":null,"success":false,"errors":[{"code":81044,"message":"Record does not exist."}],"messages":[]})";
const char* const kBadIdentifier =
    R"({"success":false,"errors":[{"code":7003,"message":"Could not route to /zones/0000/dns_records, )"
    R"(perhaps your object identifier is invalid?"},{"code":7000,"message":"No route for that URI"}],)"
    R"("messages":[],"result":null})";
const char* const kThrottled =
    R"({"success":false,"errors":[{"code":971,"message":"Please wait and consider throttling your request speed"}],"messages":[],"result":null})";
const char* const kInvalidContent =
    R"({"result":null,"success":false,"errors":[{"code":9005,"message":"Content for A record is invalid."}],"messages":[]})";
const char* const kNoZones =
    R"({"result":[],"result_info":{"page":1,"per_page":20,"total_pages":0,"count":0,"total_count":0},)"
    R"("success":true,"errors":[],"messages":[]})";

std::string ZoneList(const std::string& id, const std::string& name) {
    return R"({"result":[{"id":")" + id + R"(","name":")" + name +
           R"(","status":"active","paused":false,"type":"full","development_mode":0,)"
           R"("name_servers":["ns1.example.net","ns2.example.net"]}],)"
           R"("result_info":{"page":1,"per_page":20,"total_pages":1,"count":1,"total_count":1},)"
           R"("success":true,"errors":[],"messages":[]})";
}

std::string Record(const std::string& id, const std::string& type, const std::string& name,
                   const std::string& content, bool proxied, int ttl) {
    return R"({"id":")" + id + R"(","zone_id":"zone","zone_name":"example.com","name":")" + name +
           R"(","type":")" + type + R"(","content":")" + content +
           R"(","proxiable":true,"proxied":)" + (proxied ? "true" : "false") + R"(,"ttl":)" +
           std::to_string(ttl) +
           R"(,"comment":"router","tags":[],"meta":{"auto_added":false},)"
           R"("created_on":"2026-01-01T05:20:00.12345Z","modified_on":"2026-01-01T05:20:00.12345Z"})";
}

std::string RecordList(const std::vector<std::string>& records) {
    std::string joined;
    for (const std::string& record : records) joined += (joined.empty() ? "" : ",") + record;
    return R"({"result":[)" + joined + R"(],"success":true,"errors":[],"messages":[]})";
}

std::string One(const std::string& record) {
    return R"({"result":)" + record + R"(,"success":true,"errors":[],"messages":[]})";
}

std::string Api(const std::string& status, const std::string& body,
                const std::string& extraHeaders = "") {
    return HttpResponse(status, body, "Content-Type: application/json\r\n" + extraHeaders);
}

struct JudgementCase {
    long status;
    std::string body;
    ApiVerdict verdict;
    bool authProblem;
    bool notFound;
    std::string message;
};

TEST(JudgeCloudflareReply, GoesByStatusSuccessAndErrorCodesNotByWords) {
    const std::vector<JudgementCase> cases = {
        {200, ZoneList("023e105f4ecef8ad9ca31a8372d0c353", "example.com"), ApiVerdict::Accepted,
         false, false, ""},
        {200, kNoZones, ApiVerdict::Accepted, false, false, ""},
        {400, kInvalidHeaders, ApiVerdict::Refused, true, false,
         "Invalid request headers (6003): Invalid format for Authorization header (6111)"},
        {401, kInvalidToken, ApiVerdict::Refused, true, false, "Invalid API Token (1000)"},
        {403, kAuthenticationError, ApiVerdict::Refused, true, false,
         "Authentication error (10000)"},
        {403, kNoZoneList, ApiVerdict::Refused, true, false,
         "requires permission 'com.cloudflare.api.account.zone.list' to list zones (0)"},
        // The codes count whatever the status says.
        {200, kUnauthorizedResource, ApiVerdict::Refused, true, false,
         "Unauthorized to access requested resource (9109)"},
        {404, kRecordGone, ApiVerdict::Refused, false, true, "Record does not exist. (81044)"},
        {400, kBadIdentifier, ApiVerdict::Refused, false, true,
         "perhaps your object identifier is invalid? (7003); No route for that URI (7000)"},
        {400, kInvalidContent, ApiVerdict::Refused, false, false,
         "Content for A record is invalid. (9005)"},
        // Words of success under an error status, or no JSON true: not accepted.
        {500, R"({"success":true,"errors":[],"messages":[],"result":{}})", ApiVerdict::TryLater,
         false, false, "HTTP 500"},
        {200, R"({"success":"true","result":{}})", ApiVerdict::Refused, false, false, "HTTP 200"},
        {200, R"([{"success":true}])", ApiVerdict::Refused, false, false,
         "HTTP 200 without the API's JSON"},
        {200, "success: true", ApiVerdict::Refused, false, false,
         "HTTP 200 without the API's JSON"},
        {429, kThrottled, ApiVerdict::TryLater, false, false,
         "Please wait and consider throttling your request speed (971)"},
        {503, "<html><body>Service unavailable</body></html>", ApiVerdict::TryLater, false, false,
         "HTTP 503 without the API's JSON"},
        {403, "<html>Attention Required!</html>", ApiVerdict::Refused, true, false,
         "HTTP 403 without the API's JSON"},
        {200, std::string(100000, '['), ApiVerdict::Refused, false, false,
         "HTTP 200 without the API's JSON"},
        {400, R"({"success":false,"errors":[{"code":"1000","message":7}]})", ApiVerdict::Refused,
         false, false, "HTTP 400"},
    };
    for (const JudgementCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body.substr(0, 120));
        const ApiJudgement judged = JudgeCloudflareReply(c.status, c.body);
        EXPECT_EQ(judged.verdict, c.verdict);
        EXPECT_EQ(judged.authProblem, c.authProblem);
        EXPECT_EQ(judged.notFound, c.notFound);
        if (c.message.empty()) {
            EXPECT_EQ(judged.message, "");
        } else {
            EXPECT_NE(judged.message.find(c.message), std::string::npos) << judged.message;
        }
    }
}

TEST(JudgeCloudflareReply, KeepsTheMessageShortAndOnOneLine) {
    std::string errors;
    for (int i = 0; i < 200; ++i) {
        errors += std::string(i == 0 ? "" : ",") + R"({"code":1004,"message":"line\nbreak \u00e4)" +
                  std::string(40, 'x') + R"("})";
    }
    const ApiJudgement judged =
        JudgeCloudflareReply(400, R"({"success":false,"errors":[)" + errors + "]}");
    EXPECT_LE(judged.message.size(), 404u);
    EXPECT_EQ(judged.message.find('\n'), std::string::npos);
    EXPECT_TRUE(judged.message.starts_with("line break \xC3\xA4xxx")) << judged.message;
}

TEST(ParseCloudflareTemplate, ReadsHostRecordsAndTheOptionalSettings) {
    auto parsed = ParseCloudflareTemplate(
        "cloudflare://Home.Example.COM.?a=203.0.113.7&aaaa=2001%3ADB8%3A0%3A%3A1");
    ASSERT_TRUE(std::holds_alternative<CloudflareRequest>(parsed)) << std::get<std::string>(parsed);
    auto request = std::get<CloudflareRequest>(parsed);
    EXPECT_EQ(request.host, "home.example.com");
    EXPECT_TRUE(request.wantA);
    EXPECT_EQ(request.ipv4, "203.0.113.7");
    EXPECT_TRUE(request.wantAaaa);
    EXPECT_EQ(request.ipv6, "2001:db8::1");
    EXPECT_FALSE(request.ttl);
    EXPECT_FALSE(request.proxied);

    parsed = ParseCloudflareTemplate("CLOUDFLARE://h.example.com/?aaaa=&ttl=1&proxied=False");
    ASSERT_TRUE(std::holds_alternative<CloudflareRequest>(parsed)) << std::get<std::string>(parsed);
    request = std::get<CloudflareRequest>(parsed);
    EXPECT_FALSE(request.wantA);
    EXPECT_TRUE(request.wantAaaa);
    EXPECT_EQ(request.ipv6, "");
    EXPECT_EQ(request.ttl, 1);
    EXPECT_EQ(request.proxied, false);

    parsed = ParseCloudflareTemplate("cloudflare://h_1.example.com?a=1.2.3.4&ttl=86400&proxied=1");
    ASSERT_TRUE(std::holds_alternative<CloudflareRequest>(parsed)) << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<CloudflareRequest>(parsed).ttl, 86400);
    EXPECT_EQ(std::get<CloudflareRequest>(parsed).proxied, true);
}

TEST(ParseCloudflareTemplate, RefusesWhatItCannotSendSayingWhy) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://h.example.com/?a=1.2.3.4", "not a cloudflare"},
        {"cloudflare://h.example.com", "names no record"},
        {"cloudflare://h.example.com?ttl=300", "names no record"},
        {"cloudflare://h.example.com?a=1.2.3", "a= holds no IPv4 address"},
        {"cloudflare://h.example.com?a=2001:db8::1", "a= holds no IPv4 address"},
        {"cloudflare://h.example.com?aaaa=1.2.3.4", "aaaa= holds no IPv6 address"},
        {"cloudflare://h.example.com?a=&ttl=0", "ttl= is neither"},
        {"cloudflare://h.example.com?a=&ttl=86401", "ttl= is neither"},
        {"cloudflare://h.example.com?a=&ttl=5m", "ttl= is neither"},
        {"cloudflare://h.example.com?a=&proxied=maybe", "proxied= is neither"},
        {"cloudflare://h.example.com?a=&a=1.2.3.4", "a setting twice"},
        {"cloudflare://h.example.com?a=&b=1", "one not among"},
        {"cloudflare://user:pass@h.example.com?a=", "parts besides"},
        {"cloudflare://h.example.com:8443?a=", "parts besides"},
        {"cloudflare://h.example.com?a=#x", "parts besides"},
        {"cloudflare://h.example.com/records?a=", "has a path"},
        {"cloudflare://localhost?a=", "none the API can hold"},
        {"cloudflare://h.exa%20mple.com?a=", ""},
        {"cloudflare://<H>?a=<I>", ""},
        {"cloudflare://*.example.com?a=", ""},
    };
    for (const auto& [text, why] : cases) {
        SCOPED_TRACE(text);
        const auto parsed = ParseCloudflareTemplate(text);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
        EXPECT_NE(std::get<std::string>(parsed).find(why), std::string::npos)
            << std::get<std::string>(parsed);
    }
    // A password filled into the template by mistake is not shown.
    for (const char* text :
         {"cloudflare://h.example.com?a=hunter2", "cloudflare://h.example.com?aaaa=hunter2",
          "cloudflare://h.example.com?a=&ttl=hunter2",
          "cloudflare://h.example.com?a=&proxied=hunter2",
          "cloudflare://hunter2?a=", "cloudflare://h.example.com?hunter2=1"}) {
        const auto parsed = ParseCloudflareTemplate(text);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << text;
        EXPECT_EQ(std::get<std::string>(parsed).find("hunter2"), std::string::npos)
            << std::get<std::string>(parsed);
    }
}

// A kept file with `count` A records.
std::string ManyIds(int count) {
    std::string text = "host h.example.com\nzone z\nA";
    for (int i = 0; i < count; ++i) text += " id" + std::to_string(i);
    return text + "\n";
}

TEST(CloudflareIds, SurviveTheirFileAndADamagedOneIsNone) {
    const CloudflareIds ids{
        "home.example.com",
        "023e105f4ecef8ad9ca31a8372d0c353",
        {"372e67954025e0ba6aaa6d586b9e0b59", "472e67954025e0ba6aaa6d586b9e0b59"},
        {"572e67954025e0ba6aaa6d586b9e0b59"}};
    const std::string text = CloudflareIdsText(ids);
    EXPECT_EQ(ParseCloudflareIds(text), ids);
    EXPECT_TRUE(ParseCloudflareIds(ManyIds(16)));
    EXPECT_EQ(CloudflareIdsText({"home.example.com", "", {"x"}, {}}), "");
    for (const std::string& damaged :
         {std::string(), std::string("host home.example.com\n"), text + "zone other\n",
          text + "A more\n", std::string("host h.example.com\nzone ../../x\n"),
          std::string("host h.example.com\nzone z\nA a/b\n"), text + "MX 1\n",
          std::string("host h.example.com\nzone\n"), ManyIds(17)}) {
        EXPECT_EQ(ParseCloudflareIds(damaged), std::nullopt) << damaged;
    }
}

// One request as the fake server saw it.
struct Seen {
    std::string line;  // "PATCH /client/v4/zones/... HTTP/1.1"
    std::string head;
    std::string body;
};

std::vector<Seen> SeenRequests(LocalHttpServer& server) {
    std::vector<Seen> seen;
    for (const std::string& request : server.Requests()) {
        const std::size_t lineEnd = request.find("\r\n");
        const std::size_t headEnd = request.find("\r\n\r\n");
        seen.push_back({request.substr(0, lineEnd), request.substr(0, headEnd),
                        headEnd == std::string::npos ? "" : request.substr(headEnd + 4)});
    }
    return seen;
}

const std::string kToken = "Sn3lZJTBX6kkg7OdcBUAxOO963GEIyGQqnFTOFYY";
const std::string kZone = "023e105f4ecef8ad9ca31a8372d0c353";
const std::string kRecordA = "372e67954025e0ba6aaa6d586b9e0b59";
const std::string kRecordA2 = "472e67954025e0ba6aaa6d586b9e0b59";
const std::string kRecordAaaa = "572e67954025e0ba6aaa6d586b9e0b59";

CloudflareRequest Request(const std::string& filled) {
    auto parsed = ParseCloudflareTemplate(filled);
    EXPECT_TRUE(std::holds_alternative<CloudflareRequest>(parsed));
    return std::get<CloudflareRequest>(parsed);
}

CloudflareOutcome Exchange(LocalHttpServer& server, const std::string& filled,
                           const std::optional<CloudflareIds>& kept = std::nullopt,
                           const std::string& token = kToken) {
    CloudflareOptions options;
    options.apiBase = server.Url("/client/v4");
    options.userAgent = "Pelorus/18.5";
    return UpdateCloudflare(Request(filled), token, kept, options);
}

TEST(UpdateCloudflare, FindsTheZoneFromADeeperNameAndChangesOnlyTheAddressOfEachRecord) {
    LocalHttpServer server({
        Api("200 OK", kNoZones),
        Api("200 OK", kNoZones),
        Api("200 OK", ZoneList(kZone, "example.com")),
        Api("200 OK",
            RecordList({Record(kRecordA, "A", "a.home.example.com", "198.51.100.1", true, 1),
                        Record(kRecordA2, "A", "a.home.example.com", "198.51.100.2", false, 300)})),
        Api("200 OK", One(Record(kRecordA, "A", "a.home.example.com", "203.0.113.7", true, 1))),
        Api("200 OK", One(Record(kRecordA2, "A", "a.home.example.com", "203.0.113.7", false, 300))),
    });
    const CloudflareOutcome outcome =
        Exchange(server, "cloudflare://a.home.example.com?a=203.0.113.7");
    EXPECT_EQ(outcome.verdict, ApiVerdict::Accepted) << outcome.message;
    EXPECT_EQ(outcome.requests, 6);
    EXPECT_EQ(outcome.ids, (CloudflareIds{"a.home.example.com", kZone, {kRecordA, kRecordA2}, {}}));
    EXPECT_NE(outcome.message.find("203.0.113.7"), std::string::npos) << outcome.message;

    const std::vector<Seen> seen = SeenRequests(server);
    ASSERT_EQ(seen.size(), 6u);
    const std::string base = "/client/v4/zones";
    EXPECT_EQ(seen[0].line, "GET " + base + "?name=a.home.example.com HTTP/1.1");
    EXPECT_EQ(seen[1].line, "GET " + base + "?name=home.example.com HTTP/1.1");
    EXPECT_EQ(seen[2].line, "GET " + base + "?name=example.com HTTP/1.1");
    EXPECT_EQ(seen[3].line,
              "GET " + base + "/" + kZone + "/dns_records?type=A&name=a.home.example.com HTTP/1.1");
    EXPECT_EQ(seen[4].line,
              "PATCH " + base + "/" + kZone + "/dns_records/" + kRecordA + " HTTP/1.1");
    EXPECT_EQ(seen[5].line,
              "PATCH " + base + "/" + kZone + "/dns_records/" + kRecordA2 + " HTTP/1.1");
    for (const Seen& request : seen) {
        EXPECT_NE(request.head.find("\r\nAuthorization: Bearer " + kToken + "\r\n"),
                  std::string::npos)
            << request.head;
    }
    // Proxied, TTL and comment are the record's own and stay so.
    EXPECT_EQ(seen[4].body, R"({"content":"203.0.113.7"})");
    EXPECT_NE(seen[4].head.find("\r\nContent-Type: application/json"), std::string::npos);
    EXPECT_EQ(seen[5].body, R"({"content":"203.0.113.7"})");
}

TEST(UpdateCloudflare, CreatesAMissingRecordAutomaticAndNotProxied) {
    LocalHttpServer server({
        Api("200 OK", ZoneList(kZone, "example.com")),
        Api("200 OK", RecordList({})),
        Api("200 OK", One(Record(kRecordA, "A", "example.com", "203.0.113.7", false, 1))),
    });
    const CloudflareOutcome outcome = Exchange(server, "cloudflare://example.com?a=203.0.113.7");
    EXPECT_EQ(outcome.verdict, ApiVerdict::Accepted) << outcome.message;
    EXPECT_EQ(outcome.ids.aIds, std::vector<std::string>{kRecordA});
    const std::vector<Seen> seen = SeenRequests(server);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].line, "POST /client/v4/zones/" + kZone + "/dns_records HTTP/1.1");
    EXPECT_EQ(
        seen[2].body,
        R"({"content":"203.0.113.7","name":"example.com","proxied":false,"ttl":1,"type":"A"})");
}

TEST(UpdateCloudflare, KeptIdsNeedOneRequest) {
    LocalHttpServer server(
        {Api("200 OK", One(Record(kRecordA, "A", "home.example.com", "203.0.113.8", true, 1)))});
    const CloudflareIds kept{"home.example.com", kZone, {kRecordA}, {}};
    const CloudflareOutcome outcome =
        Exchange(server, "cloudflare://home.example.com?a=203.0.113.8", kept);
    EXPECT_EQ(outcome.verdict, ApiVerdict::Accepted) << outcome.message;
    EXPECT_EQ(outcome.ids, kept);
    const std::vector<Seen> seen = SeenRequests(server);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].line,
              "PATCH /client/v4/zones/" + kZone + "/dns_records/" + kRecordA + " HTTP/1.1");
}

TEST(UpdateCloudflare, AKeptIdThatNamesAnotherRecordNowIsFoundAgain) {
    // Renamed in the dashboard: the id's record is another name's now.
    LocalHttpServer server({
        Api("200 OK", One(Record(kRecordA, "A", "www.example.com", "203.0.113.8", true, 1))),
        Api("200 OK",
            RecordList({Record(kRecordA2, "A", "home.example.com", "1.1.1.1", false, 1)})),
        Api("200 OK", One(Record(kRecordA2, "A", "home.example.com", "203.0.113.8", false, 1))),
    });
    const CloudflareOutcome outcome =
        Exchange(server, "cloudflare://home.example.com?a=203.0.113.8",
                 CloudflareIds{"home.example.com", kZone, {kRecordA}, {}});
    EXPECT_EQ(outcome.verdict, ApiVerdict::Accepted) << outcome.message;
    EXPECT_EQ(outcome.ids, (CloudflareIds{"home.example.com", kZone, {kRecordA2}, {}}));
    const std::vector<Seen> seen = SeenRequests(server);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].line,
              "PATCH /client/v4/zones/" + kZone + "/dns_records/" + kRecordA2 + " HTTP/1.1");
}

TEST(UpdateCloudflare, KeptIdsOfAnotherHostAreNotUsed) {
    LocalHttpServer server({
        Api("200 OK", ZoneList(kZone, "example.com")),
        Api("200 OK", RecordList({Record(kRecordA2, "A", "example.com", "203.0.113.8", false, 1)})),
    });
    const CloudflareOutcome outcome =
        Exchange(server, "cloudflare://example.com?a=203.0.113.8",
                 CloudflareIds{"home.example.com", kZone, {kRecordA}, {}});
    EXPECT_EQ(outcome.verdict, ApiVerdict::Accepted) << outcome.message;
    // The record holds the address already: nothing is changed.
    EXPECT_EQ(outcome.requests, 2);
    EXPECT_EQ(outcome.ids, (CloudflareIds{"example.com", kZone, {kRecordA2}, {}}));
}

TEST(UpdateCloudflare, AGoneRecordOrZoneIsFoundAgain) {
    const std::string newZone = "9a7806061c88ada191ed06f989cc3dac";
    LocalHttpServer server({
        Api("404 Not Found", kRecordGone),
        Api("200 OK",
            RecordList({Record(kRecordA2, "A", "home.example.com", "1.1.1.1", false, 1)})),
        Api("200 OK", One(Record(kRecordA2, "A", "home.example.com", "203.0.113.9", false, 1))),
        // Then the zone itself is gone (moved to another account).
        Api("404 Not Found", kBadIdentifier),
        Api("404 Not Found", kBadIdentifier),
        Api("200 OK", kNoZones),
        Api("200 OK", ZoneList(newZone, "example.com")),
        Api("200 OK",
            RecordList({Record(kRecordAaaa, "A", "home.example.com", "1.1.1.1", false, 1)})),
        Api("200 OK", One(Record(kRecordAaaa, "A", "home.example.com", "203.0.113.9", false, 1))),
    });
    CloudflareOutcome outcome = Exchange(server, "cloudflare://home.example.com?a=203.0.113.9",
                                         CloudflareIds{"home.example.com", kZone, {kRecordA}, {}});
    EXPECT_EQ(outcome.verdict, ApiVerdict::Accepted) << outcome.message;
    EXPECT_EQ(outcome.requests, 3);
    EXPECT_EQ(outcome.ids, (CloudflareIds{"home.example.com", kZone, {kRecordA2}, {}}));

    outcome = Exchange(server, "cloudflare://home.example.com?a=203.0.113.9", outcome.ids);
    EXPECT_EQ(outcome.verdict, ApiVerdict::Accepted) << outcome.message;
    EXPECT_EQ(outcome.requests, 6);
    EXPECT_EQ(outcome.ids, (CloudflareIds{"home.example.com", newZone, {kRecordAaaa}, {}}));
    const std::vector<Seen> seen = SeenRequests(server);
    ASSERT_EQ(seen.size(), 9u);
    EXPECT_EQ(seen[1].line, "GET /client/v4/zones/" + kZone +
                                "/dns_records?type=A&name=home.example.com HTTP/1.1");
    EXPECT_EQ(seen[5].line, "GET /client/v4/zones?name=home.example.com HTTP/1.1");
    EXPECT_EQ(seen[8].line,
              "PATCH /client/v4/zones/" + newZone + "/dns_records/" + kRecordAaaa + " HTTP/1.1");
}

TEST(UpdateCloudflare, AWrongTokenIsRefusedWithTheApiMessageAndNeverShown) {
    // The API echoing the token back must not put it into the message.
    const std::string echo =
        R"({"success":false,"errors":[{"code":1000,"message":"Invalid API Token )" + kToken +
        R"("}],"messages":[],"result":null})";
    LocalHttpServer server(
        {Api("400 Bad Request", kInvalidHeaders), Api("401 Unauthorized", echo)});
    const CloudflareIds kept{"home.example.com", kZone, {kRecordA}, {}};
    for (const auto& [ids, apiMessage] :
         {std::pair{std::optional<CloudflareIds>(),
                    std::string("Invalid format for Authorization header")},
          std::pair{std::optional<CloudflareIds>(kept),
                    std::string("Invalid API Token ********")}}) {
        const CloudflareOutcome outcome =
            Exchange(server, "cloudflare://home.example.com?a=203.0.113.7", ids);
        EXPECT_EQ(outcome.verdict, ApiVerdict::Refused);
        EXPECT_TRUE(outcome.authProblem);
        EXPECT_EQ(outcome.requests, 1);
        EXPECT_NE(outcome.message.find(apiMessage), std::string::npos) << outcome.message;
        EXPECT_NE(outcome.message.find("not valid"), std::string::npos) << outcome.message;
        EXPECT_EQ(outcome.message.find(kToken), std::string::npos) << outcome.message;
        // A refusal does not lose what an earlier run found.
        if (ids) {
            EXPECT_EQ(outcome.ids, kept);
        }
    }

    const CloudflareOutcome broken = Exchange(server, "cloudflare://home.example.com?a=203.0.113.7",
                                              std::nullopt, "token\r\nX-Other: 1");
    EXPECT_EQ(broken.verdict, ApiVerdict::Refused);
    EXPECT_TRUE(broken.authProblem);
    EXPECT_EQ(broken.requests, 0);
}

TEST(UpdateCloudflare, ATokenThatCannotReadZonesIsToldThePermission) {
    LocalHttpServer server({Api("403 Forbidden", kNoZoneList), Api("200 OK", kNoZones),
                            Api("200 OK", kNoZones), Api("200 OK", ZoneList(kZone, "example.com")),
                            Api("403 Forbidden", kAuthenticationError)});
    CloudflareOutcome outcome = Exchange(server, "cloudflare://home.example.com?a=203.0.113.7");
    EXPECT_EQ(outcome.verdict, ApiVerdict::Refused);
    EXPECT_TRUE(outcome.authProblem);
    EXPECT_NE(outcome.message.find("to list zones"), std::string::npos) << outcome.message;
    EXPECT_NE(outcome.message.find("Zone > Zone > Read"), std::string::npos) << outcome.message;

    // Zones it may not read are zones it does not see.
    outcome = Exchange(server, "cloudflare://home.example.com?a=203.0.113.7");
    EXPECT_EQ(outcome.verdict, ApiVerdict::Refused);
    EXPECT_EQ(outcome.requests, 2);
    EXPECT_NE(outcome.message.find("Zone > Zone > Read"), std::string::npos) << outcome.message;

    // And one that may read zones but not records.
    outcome = Exchange(server, "cloudflare://example.com?a=203.0.113.7");
    EXPECT_EQ(outcome.verdict, ApiVerdict::Refused);
    EXPECT_TRUE(outcome.authProblem);
    EXPECT_NE(outcome.message.find("Zone > DNS > Edit"), std::string::npos) << outcome.message;
}

TEST(UpdateCloudflare, AsksForAFewParentZonesAndChangesAFewRecordsAtMost) {
    std::vector<std::string> replies(8, Api("200 OK", kNoZones));
    replies.push_back(Api("200 OK", ZoneList(kZone, "example.com")));
    std::vector<std::string> many;
    for (int i = 0; i < 17; ++i) {
        many.push_back(Record("id" + std::to_string(i), "A", "example.com", "1.1.1.1", false, 1));
    }
    replies.push_back(Api("200 OK", RecordList(many)));
    LocalHttpServer server(replies);
    CloudflareOutcome outcome =
        Exchange(server, "cloudflare://a.b.c.d.e.f.g.h.i.example.com?a=203.0.113.7");
    EXPECT_EQ(outcome.verdict, ApiVerdict::Refused);
    EXPECT_EQ(outcome.requests, 8);

    outcome = Exchange(server, "cloudflare://example.com?a=203.0.113.7");
    EXPECT_EQ(outcome.verdict, ApiVerdict::Refused);
    EXPECT_EQ(outcome.requests, 2);
    EXPECT_NE(outcome.message.find("more than 16 A records"), std::string::npos) << outcome.message;
}

TEST(UpdateCloudflare, ThrottlingAndServerTroubleAskForLaterWithRetryAfter) {
    LocalHttpServer server({Api("429 Too Many Requests", kThrottled, "Retry-After: 300\r\n"),
                            Api("502 Bad Gateway", "<html>502 Bad Gateway</html>")});
    const CloudflareIds kept{"home.example.com", kZone, {kRecordA}, {}};
    CloudflareOutcome outcome =
        Exchange(server, "cloudflare://home.example.com?a=203.0.113.7", kept);
    EXPECT_EQ(outcome.verdict, ApiVerdict::TryLater);
    EXPECT_FALSE(outcome.authProblem);
    EXPECT_EQ(outcome.httpStatus, 429);
    EXPECT_EQ(outcome.retryAfter, "300");
    EXPECT_EQ(outcome.ids, kept);
    EXPECT_NE(outcome.message.find("throttling"), std::string::npos) << outcome.message;

    outcome = Exchange(server, "cloudflare://home.example.com?a=203.0.113.7");
    EXPECT_EQ(outcome.verdict, ApiVerdict::TryLater);
    EXPECT_EQ(outcome.httpStatus, 502);
    EXPECT_EQ(outcome.retryAfter, "");
}

TEST(UpdateCloudflare, SetsAaaaFromTheTemplateWithItsTtlAndProxiedSettings) {
    LocalHttpServer server({
        Api("200 OK",
            RecordList({Record(kRecordA, "A", "home.example.com", "203.0.113.7", false, 300)})),
        // A record of another name or type the filter let through is not touched.
        Api("200 OK",
            RecordList({Record(kRecordA2, "AAAA", "other.example.com", "2001:db8::9", false, 1),
                        Record(kRecordAaaa, "AAAA", "home.example.com", "2001:db8::9", true, 1)})),
        Api("200 OK",
            One(Record(kRecordAaaa, "AAAA", "home.example.com", "2001:db8::1", false, 300))),
    });
    const CloudflareOutcome outcome = Exchange(
        server,
        "cloudflare://home.example.com?a=203.0.113.7&aaaa=2001%3ADB8%3A%3A1&ttl=300&proxied=false",
        CloudflareIds{"home.example.com", kZone, {}, {}});
    EXPECT_EQ(outcome.verdict, ApiVerdict::Accepted) << outcome.message;
    EXPECT_EQ(outcome.ids, (CloudflareIds{"home.example.com", kZone, {kRecordA}, {kRecordAaaa}}));
    const std::vector<Seen> seen = SeenRequests(server);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].line, "GET /client/v4/zones/" + kZone +
                                "/dns_records?type=AAAA&name=home.example.com HTTP/1.1");
    EXPECT_EQ(seen[2].line,
              "PATCH /client/v4/zones/" + kZone + "/dns_records/" + kRecordAaaa + " HTTP/1.1");
    EXPECT_EQ(seen[2].body, R"({"content":"2001:db8::1","proxied":false,"ttl":300})");
}

TEST(UpdateCloudflare, NoServerIsNoReply) {
    CloudflareOptions options;
    options.apiBase =
        "http://127.0.0.1:" + std::to_string(LocalHttpServer::ClosedPort()) + "/client/v4";
    const CloudflareOutcome outcome = UpdateCloudflare(
        Request("cloudflare://home.example.com?a=203.0.113.7"), kToken, std::nullopt, options);
    EXPECT_EQ(outcome.verdict, ApiVerdict::NoReply);
    EXPECT_EQ(outcome.requests, 1);
}

}  // namespace
}  // namespace pelorus
