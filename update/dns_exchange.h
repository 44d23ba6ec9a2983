#pragma once

// What the DNS update and the proof share: one bounded exchange with one
// server, and name lookups through the system's resolver, on ldns.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelorus {

/// A server's address and port as text ("192.0.2.1", "2001:db8::1").
struct DnsServerAddress {
    std::string address;
    std::uint16_t port = 53;
};

/// "192.0.2.1:53", "[2001:db8::1]:53".
std::string DnsAddressText(const DnsServerAddress& server);

/// Whether `text` is an IPv4 or IPv6 address literal.
bool IsAddressLiteral(std::string_view text);

/// Sends `query` (a DNS message in wire form) over UDP and waits at most
/// `limit` for the reply with the same id; on a truncated reply asks again
/// over TCP, within another `limit`. Nothing when no reply came in time.
std::optional<std::vector<std::uint8_t>> ExchangeDns(std::span<const std::uint8_t> query,
                                                     const DnsServerAddress& server,
                                                     std::chrono::milliseconds limit);

/// Where names are looked up: the given servers (all asked on the first one's
/// port), or with none those of /etc/resolv.conf. Each query waits at most
/// `limit` per server.
struct DnsResolverSettings {
    std::vector<DnsServerAddress> servers;
    std::chrono::milliseconds limit{3000};
};

/// The IPv4 and IPv6 addresses `name` has (IPv4 first); an address literal
/// is its own answer. Empty when the name has none or no resolver answers.
std::vector<std::string> ResolveAddresses(const std::string& name,
                                          const DnsResolverSettings& resolver);

}  // namespace pelorus
