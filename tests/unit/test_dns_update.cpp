// The dns:// template, the proof's pauses, and the judgement of replies
// built with ldns the way servers send them (the real servers are in
// tests/dns/).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <ldns/ldns.h>
#include <string>
#include <vector>

#include "update/dns_proof.h"
#include "update/dns_update.h"

namespace pelorus {
namespace {

using std::chrono::seconds;

TEST(DnsTemplateTest, ReadsServerZoneRecordsTtlAndAlgorithm) {
    struct Case {
        const char* url;
        const char* host;
        const char* server;
        std::uint16_t port;
        const char* zone;
        bool a, aaaa;
        std::uint32_t ttl;
        TsigAlgorithm alg;
    };
    const Case cases[] = {
        {"dns://ns1.example.org/example.org?a=<I>", "home.example.org", "ns1.example.org", 53,
         "example.org", true, false, 60, TsigAlgorithm::HmacSha256},
        {"DNS://192.0.2.53:5300/Dyn.Example.ORG.?aaaa=<I6>&ttl=300&alg=HMAC-SHA512",
         "h.dyn.example.org.", "192.0.2.53", 5300, "dyn.example.org", false, true, 300,
         TsigAlgorithm::HmacSha512},
        {"dns://[2001:db8::53]:53/example.org?a=<I>&aaaa=<I6>&alg=hmac-sha1&ttl=0", "example.org",
         "2001:db8::53", 53, "example.org", true, true, 0, TsigAlgorithm::HmacSha1},
        {"dns://[2001:db8::53]/example.org?aaaa=<I6>&a=<I>", "A.B.Example.Org", "2001:db8::53", 53,
         "example.org", true, true, 60, TsigAlgorithm::HmacSha256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const DnsTemplateParse parsed = ParseDnsTemplate(c.url, c.host);
        ASSERT_TRUE(parsed.value) << parsed.error;
        EXPECT_EQ(parsed.value->server, c.server);
        EXPECT_EQ(parsed.value->port, c.port);
        EXPECT_EQ(parsed.value->zone, c.zone);
        EXPECT_EQ(parsed.value->replaceA, c.a);
        EXPECT_EQ(parsed.value->replaceAaaa, c.aaaa);
        EXPECT_EQ(parsed.value->ttl, c.ttl);
        EXPECT_EQ(parsed.value->algorithm, c.alg);
    }
}

TEST(DnsTemplateTest, RejectsWhatCannotBeSent) {
    struct Case {
        const char* url;
        const char* host;
        const char* why;  // a part of the error text
    };
    const Case cases[] = {
        {"https://ns1.example.org/example.org?a=<I>", "h.example.org", "dns://"},
        {"dns://ns1.example.org", "h.example.org", "zone"},
        {"dns://ns1.example.org/?a=<I>", "h.example.org", "zone"},
        {"dns://ns1.example.org/example.org", "h.example.org", "records"},
        {"dns://ns1.example.org/example.org?ttl=60", "h.example.org", "records"},
        {"dns://ns1.example.org/example.org?a=1.2.3.4", "h.example.org", "<I>"},
        {"dns://ns1.example.org/example.org?aaaa=<I>", "h.example.org", "<I6>"},
        {"dns://ns1.example.org/example.org?a=<I>&a=<I>", "h.example.org", "twice"},
        {"dns://ns1.example.org/example.org?a=<I>&ttl=-1", "h.example.org", "ttl"},
        {"dns://ns1.example.org/example.org?a=<I>&ttl=2147483648", "h.example.org", "ttl"},
        {"dns://ns1.example.org/example.org?a=<I>&ttl=", "h.example.org", "ttl"},
        {"dns://ns1.example.org/example.org?a=<I>&alg=hmac-md5", "h.example.org", "alg"},
        {"dns://ns1.example.org/example.org?a=<I>&key=x", "h.example.org", "unknown"},
        {"dns://ns1.example.org/example.org?a=<I>&", "h.example.org", "parameter"},
        {"dns://ns1.example.org:0/example.org?a=<I>", "h.example.org", "port"},
        {"dns://ns1.example.org:65536/example.org?a=<I>", "h.example.org", "port"},
        {"dns://ns1.example.org:53x/example.org?a=<I>", "h.example.org", "port"},
        {"dns://ns1.example.org:/example.org?a=<I>", "h.example.org", "port"},
        {"dns://2001:db8::53/example.org?a=<I>", "h.example.org", "[ ]"},
        {"dns://[ns1.example.org]/example.org?a=<I>", "h.example.org", "IPv6"},
        {"dns://[2001:db8::53/example.org?a=<I>", "h.example.org", "["},
        {"dns:///example.org?a=<I>", "h.example.org", "server"},
        {"dns://ns 1/example.org?a=<I>", "h.example.org", "server"},
        // The host must lie in the zone, label by label.
        {"dns://ns1.example.org/example.org?a=<I>", "h.example.com", "not in zone"},
        {"dns://ns1.example.org/example.org?a=<I>", "hexample.org", "not in zone"},
        {"dns://ns1.example.org/example.org?a=<I>", "", "not in zone"},
        {"dns://ns1.example.org/h.example.org?a=<I>", "example.org", "not in zone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const DnsTemplateParse parsed = ParseDnsTemplate(c.url, c.host);
        EXPECT_FALSE(parsed.value);
        EXPECT_NE(parsed.error.find(c.why), std::string::npos) << parsed.error;
    }
}

TEST(DnsProofScheduleTest, PausesDoubleUpToAMinuteForFifteenMinutes) {
    const std::vector<seconds> pauses = {seconds(1),  seconds(2),  seconds(4),  seconds(8),
                                         seconds(16), seconds(32), seconds(60), seconds(60)};
    for (std::size_t i = 0; i < pauses.size(); ++i) {
        EXPECT_EQ(ProofPause(static_cast<int>(i) + 1), pauses[i]) << "round " << i + 1;
    }
    EXPECT_EQ(ProofPause(1000), seconds(60));

    const auto schedule = ProofSchedule(std::chrono::minutes(15));
    ASSERT_GE(schedule.size(), 2u);
    EXPECT_EQ(schedule.front(), seconds(0));
    EXPECT_LE(schedule.back(), seconds(900));
    EXPECT_GT(schedule.back() + seconds(60), seconds(900));
    for (std::size_t i = 1; i < schedule.size(); ++i) {
        EXPECT_EQ(schedule[i] - schedule[i - 1], ProofPause(static_cast<int>(i)));
    }
    // A batch run's three seconds: asked at once, after 1 s and after 3 s.
    EXPECT_EQ(ProofSchedule(seconds(3)),
              (std::vector<seconds>{seconds(0), seconds(1), seconds(3)}));
    EXPECT_EQ(ProofSchedule(seconds(0)), std::vector<seconds>{seconds(0)});
}

// --- replies built as a server builds them

constexpr const char* kSecret = "c2VjcmV0c2VjcmV0c2VjcmV0c2VjcmV0";

DnsUpdateRequest Request() {
    DnsUpdateRequest request;
    request.target = *ParseDnsTemplate("dns://192.0.2.53/example.org?a=<I>", "h.example.org").value;
    request.host = "h.example.org";
    request.ipv4 = "198.51.100.7";
    request.keyName = "pelorus-key";
    request.secret = kSecret;
    return request;
}

std::vector<std::uint8_t> Wire(ldns_pkt* pkt) {
    std::uint8_t* wire = nullptr;
    std::size_t size = 0;
    EXPECT_EQ(ldns_pkt2wire(&wire, pkt, &size), LDNS_STATUS_OK);
    std::vector<std::uint8_t> bytes(wire, wire + size);
    std::free(wire);
    ldns_pkt_free(pkt);
    return bytes;
}

enum class Signed { No, WithKey, WithOtherSecret };

std::vector<std::uint8_t> UpdateReply(const BuiltDnsUpdate& sent, ldns_pkt_rcode rcode, Signed how,
                                      std::uint16_t idOffset = 0) {
    ldns_pkt* reply = ldns_pkt_new();
    ldns_pkt_set_id(reply, static_cast<std::uint16_t>(sent.id + idOffset));
    ldns_pkt_set_qr(reply, true);
    ldns_pkt_set_opcode(reply, LDNS_PACKET_UPDATE);
    ldns_pkt_set_rcode(reply, rcode);
    if (how != Signed::No) {
        ldns_rdf* mac = ldns_rdf_new_frm_data(LDNS_RDF_TYPE_INT16_DATA, sent.requestMac.size(),
                                              sent.requestMac.data());
        const char* secret = how == Signed::WithKey ? kSecret : "b3RoZXJvdGhlcm90aGVyb3RoZXI=";
        EXPECT_EQ(ldns_pkt_tsig_sign(reply, "pelorus-key.", secret, 300, "hmac-sha256.", mac),
                  LDNS_STATUS_OK);
        ldns_rdf_deep_free(mac);
    }
    return Wire(reply);
}

// The reply with its TSIG algorithm renamed to one no library knows.
std::vector<std::uint8_t> WithUnknownAlgorithm(std::vector<std::uint8_t> reply) {
    const std::string name = "hmac-sha256";
    const auto at = std::search(reply.begin(), reply.end(), name.begin(), name.end());
    EXPECT_NE(at, reply.end());
    if (at != reply.end()) *(at + static_cast<long>(name.size()) - 1) = '5';
    return reply;
}

TEST(DnsUpdateReplyTest, OnlyASignedNoerrorIsAccepted) {
    const DnsUpdateRequest request = Request();
    const BuiltDnsUpdate sent = BuildDnsUpdate(request);
    ASSERT_FALSE(sent.wire.empty()) << sent.error;
    struct Case {
        std::vector<std::uint8_t> reply;
        DnsVerdict verdict;
        const char* detail;
    };
    const Case cases[] = {
        {UpdateReply(sent, LDNS_RCODE_NOERROR, Signed::WithKey), DnsVerdict::Accepted, "NOERROR"},
        // A yes anyone on the path could have sent.
        {UpdateReply(sent, LDNS_RCODE_NOERROR, Signed::No), DnsVerdict::Refused,
         "ohne gültige Signatur"},
        {UpdateReply(sent, LDNS_RCODE_NOERROR, Signed::WithOtherSecret), DnsVerdict::Refused,
         "ohne gültige Signatur"},
        // ldns cannot check this MAC at all (and must not leak the record while failing).
        {WithUnknownAlgorithm(UpdateReply(sent, LDNS_RCODE_NOERROR, Signed::WithKey)),
         DnsVerdict::Refused, "ohne gültige Signatur"},
        {UpdateReply(sent, LDNS_RCODE_REFUSED, Signed::WithKey), DnsVerdict::Refused, "REFUSED"},
        {UpdateReply(sent, LDNS_RCODE_NOTAUTH, Signed::No), DnsVerdict::Refused, "NOTAUTH"},
        {UpdateReply(sent, LDNS_RCODE_NOTZONE, Signed::WithKey), DnsVerdict::Refused, "NOTZONE"},
        {UpdateReply(sent, LDNS_RCODE_SERVFAIL, Signed::WithKey), DnsVerdict::TryLater, "SERVFAIL"},
        {UpdateReply(sent, LDNS_RCODE_NOERROR, Signed::WithKey, 1), DnsVerdict::TryLater,
         "andere Nachricht"},
        {{0x12, 0x34, 0x80}, DnsVerdict::TryLater, "keine DNS-Nachricht"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const DnsUpdateResult result = JudgeDnsUpdateReply(cases[i].reply, sent, request);
        EXPECT_EQ(result.verdict, cases[i].verdict) << result.detail;
        EXPECT_NE(result.detail.find(cases[i].detail), std::string::npos) << result.detail;
        EXPECT_EQ(result.detail.find(kSecret), std::string::npos);
    }
}

TEST(DnsUpdateReplyTest, AnUnusableKeyOrAddressBuildsNoMessage) {
    DnsUpdateRequest request = Request();
    request.secret = "not base64!";
    BuiltDnsUpdate built = BuildDnsUpdate(request);
    EXPECT_TRUE(built.wire.empty());
    EXPECT_EQ(built.error.find("not base64!"), std::string::npos);
    EXPECT_EQ(SendDnsUpdate(request, std::chrono::milliseconds(100)).verdict, DnsVerdict::Refused);

    request = Request();
    request.ipv4.reset();  // a=<I> without an address
    EXPECT_TRUE(BuildDnsUpdate(request).wire.empty());
    request.ipv4 = "2001:db8::1";
    EXPECT_TRUE(BuildDnsUpdate(request).wire.empty());
}

// An authoritative server's answer for h.example.org A (or AAAA).
std::vector<std::uint8_t> AddressAnswer(std::uint16_t id, bool aa, ldns_pkt_rcode rcode,
                                        const std::vector<std::string>& records,
                                        const char* question = "h.example.org. IN A") {
    ldns_pkt* pkt = ldns_pkt_new();
    ldns_pkt_set_id(pkt, id);
    ldns_pkt_set_qr(pkt, true);
    ldns_pkt_set_aa(pkt, aa);
    ldns_pkt_set_rcode(pkt, rcode);
    ldns_rr* q = nullptr;
    EXPECT_EQ(ldns_rr_new_question_frm_str(&q, question, nullptr, nullptr), LDNS_STATUS_OK);
    ldns_pkt_push_rr(pkt, LDNS_SECTION_QUESTION, q);
    for (const auto& text : records) {
        ldns_rr* rr = nullptr;
        EXPECT_EQ(ldns_rr_new_frm_str(&rr, text.c_str(), 60, nullptr, nullptr), LDNS_STATUS_OK)
            << text;
        ldns_pkt_push_rr(pkt, LDNS_SECTION_ANSWER, rr);
    }
    return Wire(pkt);
}

TEST(DnsProofAnswerTest, JudgesWhatAServerAnswers) {
    const std::uint16_t id = 4711;
    const char* aaaa = "h.example.org. IN AAAA";
    struct Case {
        std::vector<std::uint8_t> reply;
        bool ipv6;
        const char* expected;
        ServerAnswerKind kind;
        const char* detail;
    };
    const Case cases[] = {
        {AddressAnswer(id, true, LDNS_RCODE_NOERROR, {"H.Example.Org. IN A 198.51.100.7"}), false,
         "198.51.100.7", ServerAnswerKind::Matches, "198.51.100.7"},
        {AddressAnswer(id, true, LDNS_RCODE_NOERROR, {"h.example.org. IN A 192.0.2.1"}), false,
         "198.51.100.7", ServerAnswerKind::Other, "192.0.2.1"},
        // The old address beside the new one: not yet replaced.
        {AddressAnswer(id, true, LDNS_RCODE_NOERROR,
                       {"h.example.org. IN A 198.51.100.7", "h.example.org. IN A 192.0.2.1"}),
         false, "198.51.100.7", ServerAnswerKind::Other, "192.0.2.1"},
        {AddressAnswer(id, true, LDNS_RCODE_NOERROR, {}), false, "198.51.100.7",
         ServerAnswerKind::Other, "kein Eintrag"},
        {AddressAnswer(id, true, LDNS_RCODE_NXDOMAIN, {}), false, "198.51.100.7",
         ServerAnswerKind::Other, "NXDOMAIN"},
        {AddressAnswer(id, true, LDNS_RCODE_NOERROR,
                       {"h.example.org. IN CNAME elsewhere.example.net.",
                        "elsewhere.example.net. IN A 198.51.100.7"}),
         false, "198.51.100.7", ServerAnswerKind::Cname, "CNAME elsewhere.example.net"},
        {AddressAnswer(id, false, LDNS_RCODE_NOERROR, {"h.example.org. IN A 198.51.100.7"}), false,
         "198.51.100.7", ServerAnswerKind::NoAnswer, "nicht autoritativ"},
        {AddressAnswer(id, true, LDNS_RCODE_REFUSED, {}), false, "198.51.100.7",
         ServerAnswerKind::NoAnswer, "REFUSED"},
        {AddressAnswer(id + 1, true, LDNS_RCODE_NOERROR, {"h.example.org. IN A 198.51.100.7"}),
         false, "198.51.100.7", ServerAnswerKind::NoAnswer, "andere Frage"},
        {AddressAnswer(id, true, LDNS_RCODE_NOERROR, {"x.example.org. IN A 198.51.100.7"},
                       "x.example.org. IN A"),
         false, "198.51.100.7", ServerAnswerKind::NoAnswer, "andere Frage"},
        // The same IPv6 address written two ways.
        {AddressAnswer(id, true, LDNS_RCODE_NOERROR, {"h.example.org. IN AAAA 2001:db8:0::7"},
                       aaaa),
         true, "2001:0db8::0:7", ServerAnswerKind::Matches, "2001:db8::7"},
        {AddressAnswer(id, true, LDNS_RCODE_NOERROR, {"h.example.org. IN A 198.51.100.7"}, aaaa),
         true, "2001:db8::7", ServerAnswerKind::Other, "kein Eintrag"},
        {{1, 2, 3}, false, "198.51.100.7", ServerAnswerKind::NoAnswer, "keine DNS-Nachricht"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const ServerAnswer answer = JudgeAddressAnswer(cases[i].reply, id, "h.example.org",
                                                       cases[i].ipv6, cases[i].expected);
        EXPECT_EQ(answer.kind, cases[i].kind) << answer.detail;
        EXPECT_NE(answer.detail.find(cases[i].detail), std::string::npos) << answer.detail;
    }
}

// A record repeated in the message is still just the new address.
TEST(DnsProofAnswerTest, ARepeatedRecordMatchesOnce) {
    const ServerAnswer answer = JudgeAddressAnswer(
        AddressAnswer(7, true, LDNS_RCODE_NOERROR,
                      {"h.example.org. IN A 198.51.100.7", "h.example.org. IN A 198.51.100.7"}),
        7, "h.example.org", false, "198.51.100.7");
    EXPECT_EQ(answer.kind, ServerAnswerKind::Matches);
    EXPECT_EQ(answer.detail, "198.51.100.7");
}

TEST(DnsProofAnswerTest, CombinesServers) {
    const auto server = [](ServerAnswerKind kind) { return ServerResult{"ns", {kind, ""}}; };
    using K = ServerAnswerKind;
    struct Case {
        std::vector<ServerResult> servers;
        ProofVerdict verdict;
    };
    const Case cases[] = {
        {{server(K::Matches), server(K::Matches)}, ProofVerdict::Confirmed},
        {{server(K::Matches), server(K::Other)}, ProofVerdict::Pending},
        // One server away: the others cannot prove every server has it.
        {{server(K::Matches), server(K::NoAnswer)}, ProofVerdict::Pending},
        {{server(K::NoAnswer), server(K::NoAnswer)}, ProofVerdict::NotCheckable},
        {{server(K::Matches), server(K::Cname)}, ProofVerdict::NotCheckable},
        {{}, ProofVerdict::NotCheckable},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const ProofResult result = CombineAnswers(cases[i].servers);
        EXPECT_EQ(result.verdict, cases[i].verdict);
        EXPECT_EQ(result.verdict == ProofVerdict::NotCheckable, !result.reason.empty());
    }
}

// Nothing to compare with proves nothing, and asks nobody.
TEST(DnsProofAnswerTest, ATargetWithoutAddressesCannotBeChecked) {
    ProofSettings settings;
    settings.servers = {{"ns1.example.org", {"192.0.2.53"}}};
    std::atomic<bool> cancel{false};
    const ProofResult result = RunProof({"h.example.org", std::nullopt, std::nullopt}, settings,
                                        std::chrono::steady_clock::now(), cancel);
    EXPECT_EQ(result.verdict, ProofVerdict::NotCheckable);
    EXPECT_TRUE(result.servers.empty());
}

TEST(DnsProofAnswerTest, StatusTexts) {
    ProofResult result;
    result.servers = {
        {"ns1.example.org (192.0.2.53)", {ServerAnswerKind::Matches, "A 198.51.100.7"}},
        {"ns2.example.org (192.0.2.54)", {ServerAnswerKind::Other, "A 192.0.2.1"}}};
    result.elapsed = std::chrono::milliseconds(4999);
    EXPECT_EQ(ProofStatusText(result, false), "Status(DNS): ausstehend");
    EXPECT_EQ(ProofStatusText(result, true),
              "Status(DNS): nicht bestätigt; ns1.example.org (192.0.2.53): A 198.51.100.7; "
              "ns2.example.org (192.0.2.54): A 192.0.2.1");
    result.verdict = ProofVerdict::Confirmed;
    EXPECT_EQ(ProofStatusText(result, true), "Status(DNS): bestätigt nach 4 s");
    result.verdict = ProofVerdict::NotCheckable;
    result.reason = "kein Namensserver der Zone antwortet";
    EXPECT_EQ(ProofStatusText(result, false),
              "Status(DNS): nicht prüfbar (kein Namensserver der Zone antwortet)");
}

}  // namespace
}  // namespace pelorus
