// Feeds arbitrary bytes to the judgement of DNS replies, as a server (or
// anyone on the path) could send them: as the reply to a signed update and as
// an authoritative server's answer for the host's A and AAAA records. Whatever
// the bytes, nothing crashes, a reply not signed with the key is never an
// accepted update, the secret is in no text, and only an answer of exactly the
// new address matches.
//
// The message id (the first two bytes) is set to the question's: a reply to
// another question is turned away before anything else is read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "update/dns_proof.h"
#include "update/dns_update.h"

namespace {

constexpr const char* kSecret = "cGVsb3J1cy1mdXp6LXNlY3JldC0wMTIzNDU2Nzg5YWI=";

const pelorus::DnsUpdateRequest& Request() {
    static const pelorus::DnsUpdateRequest request = [] {
        pelorus::DnsUpdateRequest r;
        r.target = *pelorus::ParseDnsTemplate("dns://192.0.2.53/example.org?a=<I>&aaaa=<I6>",
                                              "h.example.org")
                        .value;
        r.host = "h.example.org";
        r.ipv4 = "198.51.100.7";
        r.ipv6 = "2001:db8::7";
        r.keyName = "pelorus-key";
        r.secret = kSecret;
        return r;
    }();
    return request;
}

const pelorus::BuiltDnsUpdate& Sent() {
    static const pelorus::BuiltDnsUpdate sent = pelorus::BuildDnsUpdate(Request());
    if (sent.wire.empty()) std::abort();
    return sent;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> reply(data, data + size);
    if (reply.size() >= 2) {
        reply[0] = static_cast<std::uint8_t>(Sent().id >> 8);
        reply[1] = static_cast<std::uint8_t>(Sent().id & 0xff);
    }
    const pelorus::DnsUpdateResult update = pelorus::JudgeDnsUpdateReply(reply, Sent(), Request());
    // Nobody without the key can make a valid MAC over these bytes.
    if (update.verdict == pelorus::DnsVerdict::Accepted) std::abort();
    if (update.detail.find(kSecret) != std::string::npos) std::abort();

    const std::uint16_t id = size >= 2 ? static_cast<std::uint16_t>((data[0] << 8) | data[1]) : 0;
    const std::span<const std::uint8_t> answer(data, size);
    std::vector<pelorus::ServerResult> servers;
    for (const bool ipv6 : {false, true}) {
        const std::string expected = ipv6 ? "2001:db8::7" : "198.51.100.7";
        const pelorus::ServerAnswer judged =
            pelorus::JudgeAddressAnswer(answer, id, "h.example.org", ipv6, expected);
        if (judged.kind == pelorus::ServerAnswerKind::Matches && judged.detail != expected) {
            std::abort();
        }
        servers.push_back({"ns", judged});
    }
    const pelorus::ProofResult combined = pelorus::CombineAnswers(servers);
    if ((combined.verdict == pelorus::ProofVerdict::NotCheckable) == combined.reason.empty()) {
        std::abort();
    }
    return 0;
}
