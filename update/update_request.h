#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config.h"

namespace pelorus {

/// Template for a host name that matches no provider.
extern const char* const DefaultUpdateTemplate;

/// RFC 3986: unreserved characters stay, every other byte becomes %XX.
std::string PercentEncode(const std::string& value);

/// The template of `config` with its placeholders filled in. An address the
/// URL names after an address key ("&myip=") becomes `onlineIp`.
std::string BuildUpdateUrl(const Config& config, std::string& onlineIp,
                           const std::string& onlineIp6);

/// What the provider's answer said besides its text.
struct UpdateAnswer {
    long httpStatus = 0;
    std::string retryAfter;  // the header as sent, "" without one
    /// The reply as it came, neither cleaned nor masked: its lines and words
    /// decide the run. Never shown or logged.
    std::string judged;
};
/// The provider's reply to `url`, cleaned and with `password` masked; nothing
/// when it did not reply. A body is a reply, and so is an error status (4xx,
/// 5xx) without one, shown as "HTTP " and the status.
/// `user` is masked too: the user name of a template whose user part carries it.
std::optional<std::string> SendUpdate(const std::string& url, const std::string& userAgent,
                                      const std::string& password, UpdateAnswer* answer = nullptr,
                                      const std::string& user = {});

/// How a reply decides what the run keeps.
enum class ReplyKind {
    Accepted,  // "good" or "nochg": the address is stored
    TryLater,  // the provider's own trouble: nothing stored, and a hold
    Refused,   // anything else: the address and the configuration are kept
};
/// The general rule, for the reply as it came (not cleaned): each line is
/// judged on its own, a line whose first word is "911" or "dnserr" asks for
/// later, one holding "good" or "nochg" is accepted under an HTTP status below
/// 400, one whose first word is a dyndns2 refusal ("badauth", "nohost", ...)
/// refuses. Where lines disagree, asking for later wins over a refusal, and
/// that over acceptance; a reply whose lines say none of this is judged by its
/// first bold part, else refused. 429 and 5xx ask for later.
ReplyKind ClassifyReply(long httpStatus, const std::string& serverReply);
/// The reply to `url` judged by the words (or the status) of the preset whose
/// update host the URL names; any other host by the configuration's own words
/// (`goodWords`, `badWords`, comma-separated: a line's first word among them
/// is accepted under a status below 400, or refused), and what they do not
/// name by ClassifyReply. 429 and 5xx ask for later whoever sends them.
ReplyKind ClassifyProviderReply(const std::string& url, long httpStatus,
                                const std::string& serverReply, const std::string& goodWords = {},
                                const std::string& badWords = {});
/// The words of a "GOOD" or "BAD" value: split at commas, blanks around them dropped.
std::vector<std::string> SplitReplyWords(const std::string& words);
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
/// The cleaned reply, safe to show and log: every occurrence of `password`
/// becomes kPasswordMask, in every spelling an echo gives it (as typed,
/// percent-encoded as the request carried it, form-encoded with "+" for a
/// blank, HTML-escaped), and so does the base64 of `basicAuthPair` ("user:password",
/// as the Authorization header carries it). Control characters but the tab become blanks.
std::string SafeServerReply(const std::string& reply, const std::string& password,
                            const std::string& user = {}, const std::string& basicAuthPair = {});
/// The "user:password" that libcurl sends as basic authentication for `url`
/// (its user part, decoded); "" when it has none.
std::string BasicAuthPair(const std::string& url);
/// Whether the template sends the user name as basic authentication, in its
/// user part ("https://<U>:<P>@host/..."): it is then masked like the password.
bool UserPartHoldsUser(const std::string& urlTemplate);
/// A template of the user's own (typed, chosen from the list or loaded) and its SSL setting.
struct OwnTemplate {
    std::string updateUrl;
    bool ssl = false;
};
/// Whether the program fills this template in itself: a row's, a preset's (by
/// its update host) or the default, whatever its scheme.
bool IsOfferedTemplate(std::string_view urlTemplate);
/// Puts the template of the first provider whose domain the host name (a
/// list's first name) holds, else of the preset whose domain ends it (its IPv4
/// form), else `own`, else the default template, and its SSL setting into
/// `config`; the status text that names the provider, or "" for no provider.
std::string FindProviderTemplate(Config& config, const std::optional<OwnTemplate>& own = {});
/// Makes the template's scheme follow the SSL setting.
void ApplySslScheme(Config& config);
/// The SSL setting the template's own scheme stands for (letter case not
/// counting): true for "https://", false for "http://", none for another.
std::optional<bool> SslOfScheme(std::string_view urlTemplate);
/// A configuration as read from its file, made the one both modes send: an
/// "https://" template checks the box whatever the SSL key says, and a checked
/// box makes every "http://" of the template "https://". Loading never turns
/// https into http.
void ApplyLoadedScheme(Config& config);

}  // namespace pelorus
