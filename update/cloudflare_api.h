#pragma once

// Cloudflare's DNS records through its REST API (client/v4), authorised by an
// API token: the zone is found from the host name, the records of a type are
// listed and only their address is changed, or one is created.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "update/api_provider.h"

namespace pelorus {

inline constexpr const char* kCloudflareApiBase = "https://api.cloudflare.com/client/v4";
/// The host of kCloudflareApiBase: whom a hold concerns.
inline constexpr std::string_view kCloudflareApiHost = "api.cloudflare.com";
/// The scheme of a template that names Cloudflare's API instead of an update URL.
inline constexpr std::string_view kCloudflareScheme = "cloudflare://";

/// Whether `urlTemplate` is a Cloudflare template (scheme in any letter case).
bool IsCloudflareTemplate(std::string_view urlTemplate);

/// What one run asks of the API, from a filled-in template
/// "cloudflare://HOST?a=IPV4&aaaa=IPV6&ttl=N&proxied=BOOL".
struct CloudflareRequest {
    std::string host;  // lower case, without a final dot
    bool wantA = false;
    bool wantAaaa = false;
    std::string ipv4;  // "" when the template names the type but no address is known
    std::string ipv6;
    /// Left out: the record keeps its own (a new one gets 1, automatic).
    std::optional<long> ttl;
    /// Left out: the record keeps its own (a new one is not proxied).
    std::optional<bool> proxied;
};

/// The request of a filled-in template (values may be percent-encoded), or
/// the text that says why it is none; it shows no value of the template (a
/// secret may have been filled into one by mistake).
std::variant<CloudflareRequest, std::string> ParseCloudflareTemplate(const std::string& filled);

/// The ids a run found, kept beside the last-IP file so that the next run
/// needs one request. Only of use for the same host name.
struct CloudflareIds {
    std::string host;
    std::string zoneId;
    std::vector<std::string> aIds;
    std::vector<std::string> aaaaIds;
    bool operator==(const CloudflareIds&) const = default;
};
/// The kept ids as the file holds them ("" for none: delete the file).
std::string CloudflareIdsText(const CloudflareIds& ids);
/// The ids of such a file; nothing when it is damaged or names no zone.
std::optional<CloudflareIds> ParseCloudflareIds(std::string_view text);

/// One reply judged by its JSON, not by its words.
struct ApiJudgement {
    ApiVerdict verdict = ApiVerdict::Refused;
    /// The API's error messages with their codes, or what stood for them.
    std::string message;
    /// A bad or malformed token, or a missing permission (401, 403, or the
    /// API's codes for these): the configuration is wrong, not the moment.
    bool authProblem = false;
    /// The object is gone (404, or the API's codes for an unknown id).
    bool notFound = false;
};
/// Judges a reply: 429 and 5xx try later whatever the body; else "success":
/// true under a 2xx status is accepted; everything else is refused.
ApiJudgement JudgeCloudflareReply(long httpStatus, std::string_view body);

/// Where and how the exchange goes.
struct CloudflareOptions {
    std::string apiBase = kCloudflareApiBase;  // tests point it at a local server
    std::string userAgent;
};

/// What the exchange did.
struct CloudflareOutcome {
    ApiVerdict verdict = ApiVerdict::Refused;
    /// What happened (the records set), or why not; never holds the token.
    std::string message;
    bool authProblem = false;
    long httpStatus = 0;     // of the reply that decided
    std::string retryAfter;  // of a TryLater reply, as sent
    /// The ids to keep now; no zone id: delete the file.
    CloudflareIds ids;
    int requests = 0;  // sent in all
};

/// Sets the records `request` names to its addresses, with `token` as the
/// bearer token and `kept` from an earlier run; a type whose address is ""
/// is left alone. Stops at the first reply that is not accepted.
CloudflareOutcome UpdateCloudflare(const CloudflareRequest& request, const std::string& token,
                                   const std::optional<CloudflareIds>& kept,
                                   const CloudflareOptions& options);

/// The run's exchange with Cloudflare (its row of ApiProviders()): the
/// filled-in template parsed, the kept ids read, UpdateCloudflare against
/// kCloudflareApiBase. A template that is no request refuses and sends nothing.
ApiRunResult RunCloudflare(const ApiRunInput& input);

}  // namespace pelorus
