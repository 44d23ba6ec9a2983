#pragma once

#include <cstdint>
#include <optional>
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

/// What the provider's answer said besides its text.
struct UpdateAnswer {
    long httpStatus = 0;
    std::string retryAfter;  // the header as sent, "" without one
};
/// True when the provider replied; sets serverReply to the cleaned reply. A
/// body is a reply, and so is an error status (4xx, 5xx) without one, shown
/// as "HTTP " and the status.
bool SendUpdate(AppState& state, UpdateAnswer* answer = nullptr);

/// How a reply decides what the run keeps.
enum class ReplyKind {
    Accepted,  // "good" or "nochg": the address is stored
    TryLater,  // the provider's own trouble: nothing stored, and a hold
    Refused,   // anything else: the address and the configuration are kept
};
ReplyKind ClassifyReply(long httpStatus, const std::string& serverReply);
/// How long no request may go to the provider after a TryLater reply: its
/// Retry-After (seconds or an HTTP date) when usable, at most a day; 30
/// minutes after "911" or "dnserr"; else 5 minutes.
std::int64_t HoldSeconds(const UpdateAnswer& answer, const std::string& serverReply,
                         std::int64_t now);
/// The host (and port) of `url`: whom a hold concerns.
std::string ProviderOf(const std::string& url);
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
