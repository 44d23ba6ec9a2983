#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/ipv6_addresses.h"

namespace pelorus {

inline constexpr const char* kIpv6Placeholder = "<I6>";

/// Whether a global unicast address (2000::/3) reaches this machine from
/// anywhere: the documentation, 6to4, Teredo and ORCHID ranges do not.
bool IsPublicIpv6(const std::array<std::uint8_t, 16>& bytes);

/// The address to publish: of the public, usable (up, not temporary,
/// deprecated, tentative or failed) addresses, those on the default route's
/// interface first, then permanent before expiring ones, then the longest
/// preferred lifetime, then the lowest address. Nothing when none is usable.
std::optional<platform::Ipv6Address> PickIpv6Address(const platform::Ipv6Interfaces& interfaces);

/// The address in its canonical text form (RFC 5952: lower case, "::").
std::string FormatIpv6(const std::array<std::uint8_t, 16>& bytes);

/// The machine's address to publish as text; "" when it has none.
std::string DetectMachineIpv6();

/// The host's IPv6 address as canonical text, "::" when it has none.
std::string LookupHostAddress6(const std::string& hostName);

}  // namespace pelorus
