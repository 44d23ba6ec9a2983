#include "update/ipv6_address.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include "platform/address_text.h"
#include "platform/name_lookup.h"
#include "update/fetch_url.h"

namespace pelorus {

namespace {

bool InPrefix(const std::array<std::uint8_t, 16>& bytes, std::array<std::uint8_t, 4> prefix,
              int bits) {
    for (int i = 0; i < bits; ++i) {
        const auto mask = static_cast<std::uint8_t>(0x80 >> (i % 8));
        if ((bytes[static_cast<std::size_t>(i / 8)] & mask) !=
            (prefix[static_cast<std::size_t>(i / 8)] & mask)) {
            return false;
        }
    }
    return true;
}

bool Usable(const platform::Ipv6Address& address) {
    // A preferred lifetime of 0 deprecates an address before the kernel flags it.
    return address.interfaceUp && !address.temporary && !address.deprecated &&
           address.preferredLifetime != 0 && !address.tentative && !address.dadFailed &&
           IsPublicIpv6(address.bytes);
}

}  // namespace

bool IsPublicIpv6(const std::array<std::uint8_t, 16>& bytes) {
    if (!InPrefix(bytes, {0x20, 0x00, 0x00, 0x00}, 3)) return false;
    // Never routed to one machine: documentation (two ranges), 6to4 relays,
    // Teredo tunnels and ORCHID identifiers (v1 and v2).
    const struct {
        std::array<std::uint8_t, 4> prefix;
        int bits;
    } excluded[] = {
        {{0x20, 0x01, 0x0d, 0xb8}, 32}, {{0x3f, 0xff, 0x00, 0x00}, 20},
        {{0x20, 0x02, 0x00, 0x00}, 16}, {{0x20, 0x01, 0x00, 0x00}, 32},
        {{0x20, 0x01, 0x00, 0x10}, 28}, {{0x20, 0x01, 0x00, 0x20}, 28},
    };
    return std::none_of(std::begin(excluded), std::end(excluded), [&](const auto& range) {
        return InPrefix(bytes, range.prefix, range.bits);
    });
}

std::optional<platform::Ipv6Address> PickIpv6Address(const platform::Ipv6Interfaces& interfaces) {
    // Smaller is better; the address itself last, so that the pick does not
    // depend on the order the kernel lists addresses in.
    const auto rank = [&](const platform::Ipv6Address& address) {
        const bool onDefaultRoute = interfaces.defaultRouteInterface != 0 &&
                                    address.interfaceIndex == interfaces.defaultRouteInterface;
        return std::make_tuple(!onDefaultRoute, !address.permanent, ~address.preferredLifetime,
                               address.bytes);
    };
    std::optional<platform::Ipv6Address> best;
    for (const platform::Ipv6Address& address : interfaces.addresses) {
        if (!Usable(address)) continue;
        if (!best || rank(address) < rank(*best)) best = address;
    }
    return best;
}

std::string FormatIpv6(const std::array<std::uint8_t, 16>& bytes) {
    return platform::FormatIpv6(bytes);
}

std::string DetectMachineIpv6() {
    const auto interfaces = platform::ListIpv6Addresses();
    if (!interfaces) return {};
    const auto picked = PickIpv6Address(*interfaces);
    return picked ? FormatIpv6(picked->bytes) : std::string();
}

std::string LookupHostAddress6(const std::string& hostName) {
    if (const auto bytes = platform::ParseIpv6(hostName)) return FormatIpv6(*bytes);
    std::array<std::uint8_t, 16> bytes{};
    // A cancelled run stops waiting for the resolver.
    const std::vector<std::uint8_t> found =
        platform::LookUpAddress(hostName, platform::AddressFamily::Ipv6, &TransfersCancelled);
    if (found.size() != bytes.size()) return "::";
    std::copy(found.begin(), found.end(), bytes.begin());
    return FormatIpv6(bytes);
}

}  // namespace pelorus
