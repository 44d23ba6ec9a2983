#pragma once

// Proof that a host name answers its new address at the zone's authoritative
// servers, asked directly and without recursion: a resolver's cache would
// answer the old address for the record's TTL and so prove nothing. The
// proof only reports; no answer of it ever causes an update.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "update/dns_exchange.h"

namespace pelorus {

/// The name and the addresses it should answer now (one of them at least).
struct ProofTarget {
    std::string host;
    std::optional<std::string> ipv4;
    std::optional<std::string> ipv6;
};

/// One authoritative server: its name in the zone's NS set and its addresses.
struct ProofServer {
    std::string name;
    std::vector<std::string> addresses;
};

struct ProofSettings {
    /// Where the zone's NS set and the servers' addresses are looked up.
    DnsResolverSettings resolver;
    /// Asks these instead of finding the zone's servers (tests, and a run
    /// that found them before).
    std::vector<ProofServer> servers;
    std::uint16_t serverPort = 53;
    /// Each question to an authoritative server waits at most this long.
    std::chrono::milliseconds queryLimit{2000};
    /// Asking stops after this long, counted from the provider's reply.
    std::chrono::milliseconds total = std::chrono::minutes(15);
    /// No question waits past this (RunProof sets it: `total` after the
    /// start, or one query limit when that is longer).
    std::optional<std::chrono::steady_clock::time_point> askUntil;
};

/// What one server answers for the host.
enum class ServerAnswerKind {
    Matches,  // the new address(es), and nothing else
    Other,    // other addresses, or none
    Cname,    // an alias: the addresses live elsewhere
    NoAnswer  // unreachable, not authoritative, or an error
};

struct ServerAnswer {
    ServerAnswerKind kind = ServerAnswerKind::NoAnswer;
    /// What it answered, as the log record shows it ("192.0.2.1", "kein Eintrag",
    /// "CNAME other.example", "keine Antwort", "REFUSED", "nicht autoritativ").
    std::string detail;
};

struct ServerResult {
    std::string server;  // "ns1.example.org (192.0.2.53)"
    ServerAnswer answer;
};

enum class ProofVerdict { Confirmed, Pending, NotCheckable };

struct ProofResult {
    ProofVerdict verdict = ProofVerdict::Pending;
    std::string reason;  // with NotCheckable: why
    std::vector<ServerResult> servers;
    /// From the start (the provider's reply) to the answer that completed the
    /// proof, or to the last round asked.
    std::chrono::milliseconds elapsed{0};
    int rounds = 0;
    bool cancelled = false;
};

/// The proof's status as the log record, the status bar and the tooltip say it:
/// "Status(DNS): bestätigt nach N s" (whole seconds of `elapsed`),
/// "Status(DNS): ausstehend" while asking goes on (or `final` is false),
/// "Status(DNS): nicht bestätigt; SERVER: ANSWER; ..." once it has ended
/// unconfirmed, "Status(DNS): nicht prüfbar (REASON)".
std::string ProofStatusText(const ProofResult& result, bool final);

/// The judgement of one server's reply to the question for `host`'s
/// `ipv6 ? AAAA : A` with id `id`, which should answer `expected`.
ServerAnswer JudgeAddressAnswer(std::span<const std::uint8_t> reply, std::uint16_t id,
                                std::string_view host, bool ipv6, std::string_view expected);

/// The combined verdict of one round (reason filled for NotCheckable).
ProofResult CombineAnswers(std::vector<ServerResult> servers);

struct ZoneServers {
    std::string zone;  // "" when none was found
    std::vector<ProofServer> servers;
    std::string error;  // why, without servers
};

/// The closest enclosing zone of `host` and its NS set with addresses. Once
/// `cancel` is set no further question goes to the resolver.
ZoneServers FindZoneServers(const std::string& host, const DnsResolverSettings& resolver,
                            const std::atomic<bool>* cancel = nullptr);

/// Asks every server once (A, and AAAA when the target has an IPv6 address).
/// Once `cancel` is set no further question goes out: the round ends within a
/// query limit.
ProofResult AskServersOnce(const ProofTarget& target, const std::vector<ProofServer>& servers,
                           const ProofSettings& settings,
                           const std::atomic<bool>* cancel = nullptr);

/// The pause after round `round` (1 for the first): 1, 2, 4, ... s, at most 60 s.
std::chrono::seconds ProofPause(int round);

/// When each round starts, from 0, while it starts within `total`.
std::vector<std::chrono::seconds> ProofSchedule(std::chrono::seconds total);

/// Asks in rounds along ProofSchedule (measured from `start`, the provider's
/// reply) until every server answers the new addresses, a server makes the
/// name not checkable, `settings.total` has passed, or `cancel` is set (within
/// a query limit; also during the pauses). The result is the last round's.
ProofResult RunProof(const ProofTarget& target, const ProofSettings& settings,
                     std::chrono::steady_clock::time_point start, const std::atomic<bool>& cancel);

}  // namespace pelorus
