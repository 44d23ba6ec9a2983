#pragma once

// Updates over RFC 2136 signed with TSIG (RFC 8945): a configuration whose
// URL is a dns:// template names the zone's primary server instead of an
// HTTP provider.
//
//   dns://SERVER[:PORT]/ZONE?a=<I>&aaaa=<I6>&ttl=60&alg=hmac-sha256

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelorus {

enum class TsigAlgorithm { HmacSha256, HmacSha512, HmacSha1 };

/// The algorithm's name as DNS writes it ("hmac-sha256").
std::string_view TsigAlgorithmName(TsigAlgorithm algorithm);

struct DnsTemplate {
    std::string server;  // a name or an address, IPv6 without brackets
    std::uint16_t port = 53;
    std::string zone;  // lower case, no final dot
    bool replaceA = false;
    bool replaceAaaa = false;
    std::uint32_t ttl = 60;
    TsigAlgorithm algorithm = TsigAlgorithm::HmacSha256;
};

/// Whether `url` is meant as a DNS template (its scheme is dns).
bool IsDnsTemplate(std::string_view url);

struct DnsTemplateParse {
    std::optional<DnsTemplate> value;
    std::string error;  // why not, when there is no value (English, for the editor to translate)
};

/// Reads a template for `host`, which must be ZONE or lie below it.
DnsTemplateParse ParseDnsTemplate(std::string_view url, std::string_view host);

struct DnsUpdateRequest {
    DnsTemplate target;
    std::string host;
    std::optional<std::string> ipv4;  // with replaceA
    std::optional<std::string> ipv6;  // with replaceAaaa
    std::string keyName;              // the configuration's user
    std::string secret;               // base64, the configuration's password
};

/// A signed update message and what judging its reply needs.
struct BuiltDnsUpdate {
    std::vector<std::uint8_t> wire;
    std::uint16_t id = 0;
    std::vector<std::uint8_t> requestMac;  // the request's TSIG MAC field, as ldns holds it
    std::string error;                     // when no message could be built (wire empty)
};

/// One update message: the host's A (and AAAA) records replaced by the given
/// addresses with the template's TTL, TSIG-signed with the key.
BuiltDnsUpdate BuildDnsUpdate(const DnsUpdateRequest& request);

enum class DnsVerdict { Accepted, Refused, TryLater };

struct DnsUpdateResult {
    DnsVerdict verdict = DnsVerdict::TryLater;
    /// What happened, for the log record ("NOERROR", "REFUSED", "NOTAUTH (TSIG BADKEY)",
    /// "keine Antwort von 192.0.2.1:53"); never the secret.
    std::string detail;
    /// False when no server answered at all (or SERVER had no address): the
    /// run takes that as a provider without reply, not as one that said wait.
    bool answered = true;
};

/// The verdict on a reply to `sent`, whose TSIG must verify with the key
/// before NOERROR counts.
DnsUpdateResult JudgeDnsUpdateReply(std::span<const std::uint8_t> reply, const BuiltDnsUpdate& sent,
                                    const DnsUpdateRequest& request);

/// Builds, sends and judges one update; UDP first, TCP when the reply is
/// truncated. Each exchange waits at most `limit`, as does finding SERVER's
/// address when it is a name (through /etc/resolv.conf).
DnsUpdateResult SendDnsUpdate(const DnsUpdateRequest& request,
                              std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace pelorus
