#pragma once

#include <optional>
#include <string>

namespace pelorus {

inline constexpr const char* kBrowserUserAgent = "Mozilla/5.0 Gecko/41.0 Firefox/41.0";

/// One GET through libcurl. The reply is the body up to its first zero byte,
/// decoded as UTF-8 (invalid sequences replaced); nothing on any transfer
/// error or an empty body. The HTTP status is not looked at.
std::optional<std::string> FetchUrl(const std::string& url, const std::string& userAgent,
                                    bool followRedirects);

/// The default form used by the version check.
std::optional<std::string> FetchUrl(const std::string& url);

/// Starts the network layer; false when it cannot be used.
bool InitNetwork();
void ShutdownNetwork();

}  // namespace pelorus
