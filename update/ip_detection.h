#pragma once

#include <string>
#include <vector>

namespace pelorus {

/// The IP-echo services, asked in this order.
std::vector<std::string> IpServiceList();

extern const char* const PublicIpv4Pattern;

/// Asks the IP-echo `services` in turn for this machine's public IPv4 address
/// and sets `onlineIp` to the first one given; false when none gave one.
bool DetectOnlineIp(const std::vector<std::string>& services, const std::string& userAgent,
                    std::string& onlineIp);
/// Whether the URL's host is found and a TCP connection to it opens, both
/// within 3000 ms.
bool IsServiceReachable(const std::string& url);
/// Whether the dotted IPv4 address lies outside the blocks that no machine is
/// reached under: 0/8, 100.64/10, 169.254/16, 192.0.0/24, 198.18/15, 224/4, 240/4.
bool IsReachableIpv4(const std::string& dotted);
/// The address when `text` is exactly one public dotted IPv4 address that
/// PublicIpv4Pattern accepts and IsReachableIpv4 keeps, else "".
std::string ExtractPublicIpv4(const std::string& text);
/// The host's IPv4 address as dotted text, "0.0.0.0" when it cannot be resolved.
std::string LookupHostAddress(const std::string& hostName);

}  // namespace pelorus
