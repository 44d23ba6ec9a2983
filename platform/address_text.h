#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// IP addresses as their bytes in network order, to and from text.
namespace pelorus::platform {

using Ipv4Bytes = std::array<std::uint8_t, 4>;
using Ipv6Bytes = std::array<std::uint8_t, 16>;

/// The address in dotted text (four decimal numbers, as "192.0.2.1");
/// nothing for any other text.
std::optional<Ipv4Bytes> ParseIpv4(const std::string& text);
/// The address in any IPv6 text form; nothing for any other text.
std::optional<Ipv6Bytes> ParseIpv6(const std::string& text);
/// Dotted text; "" when it cannot be written.
std::string FormatIpv4(const Ipv4Bytes& bytes);
/// The canonical text form (RFC 5952: lower case, "::"); "" when it cannot be written.
std::string FormatIpv6(const Ipv6Bytes& bytes);

}  // namespace pelorus::platform
