#pragma once

#include <string>
#include <vector>

#include "core/app_state.h"

namespace pelorus {

/// The IP-echo services, asked in this order.
std::vector<std::string> IpServiceList();

extern const char* const PublicIpv4Pattern;

bool DetectOnlineIp(AppState& state);
/// Whether a TCP connection to the URL's host opens within 3000 ms.
bool IsServiceReachable(const std::string& url);
/// The address when `text` is exactly one public dotted IPv4 address, else "".
std::string ExtractPublicIpv4(const std::string& text);
/// The host's IPv4 address as dotted text, "0.0.0.0" when it cannot be resolved.
std::string LookupHostAddress(const std::string& hostName);

}  // namespace pelorus
