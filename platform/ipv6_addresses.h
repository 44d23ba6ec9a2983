#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The machine's own IPv6 addresses, as the kernel holds them.
namespace pelorus::platform {

inline constexpr std::uint32_t kForeverLifetime = 0xFFFFFFFF;

struct Ipv6Address {
    std::array<std::uint8_t, 16> bytes{};
    int interfaceIndex = 0;
    /// The interface is administratively up and has a carrier.
    bool interfaceUp = false;
    bool temporary = false;  // privacy address
    bool deprecated = false;
    bool tentative = false;  // duplicate-address detection still running
    bool dadFailed = false;
    bool permanent = false;  // no lifetimes: set by hand or by a DHCPv6 client
    /// Seconds; kForeverLifetime for an address that never expires.
    std::uint32_t preferredLifetime = kForeverLifetime;
};

struct Ipv6Interfaces {
    std::vector<Ipv6Address> addresses;
    /// The interface of the default IPv6 route the kernel uses (the lowest
    /// metric of the main table); 0 when there is none.
    int defaultRouteInterface = 0;
};

/// Reads the addresses and the default route over netlink; nothing when the
/// kernel cannot be asked.
std::optional<Ipv6Interfaces> ListIpv6Addresses();

/// What the kernel sent back to the three dumps ListIpv6Addresses asks for,
/// each as the datagrams in the order received.
struct Ipv6DumpReplies {
    std::vector<std::string> links;
    std::vector<std::string> addresses;
    std::vector<std::string> routes;
};
/// The listing that such replies to dump requests numbered `sequence`
/// describe; nothing when a dump failed, was interrupted or did not end.
std::optional<Ipv6Interfaces> ReadIpv6Dumps(const Ipv6DumpReplies& replies, std::uint32_t sequence);

}  // namespace pelorus::platform
