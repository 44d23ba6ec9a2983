#pragma once

#include <string>
#include <vector>

#include "core/app_state.h"

namespace pelorus {

struct ProviderTemplate {
    std::string domain;       // matched case-insensitively inside the host name
    std::string urlTemplate;  // always stored with "http://"
    bool ssl = false;
};

/// The three known providers, searched in order.
const std::vector<ProviderTemplate>& ProviderTemplates();
/// Template for a host name that matches no provider.
extern const char* const DefaultUpdateTemplate;

/// RFC 3986: unreserved characters stay, every other byte becomes %XX.
std::string PercentEncode(const std::string& value);

void BuildUpdateUrl(AppState& state);
/// True when the provider replied; sets serverReply to the cleaned reply.
bool SendUpdate(AppState& state);
/// The reply with line ends removed and, when it has "<b>", the bold part only.
std::string CleanServerReply(const std::string& reply);
/// Stands for the password wherever a reply echoes it.
inline constexpr const char* kPasswordMask = "********";
/// The cleaned reply, safe to show and log: every occurrence of `password`,
/// plain or percent-encoded as the request carried it, becomes kPasswordMask,
/// and control characters but the tab become blanks.
std::string SafeServerReply(const std::string& reply, const std::string& password);
void FindProviderTemplate(AppState& state);
void ApplySslScheme(AppState& state);

}  // namespace pelorus
