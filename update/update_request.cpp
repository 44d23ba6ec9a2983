#include "update/update_request.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <curl/curl.h>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/text.h"
#include "update/fetch_url.h"
#include "update/ip_detection.h"
#include "update/ipv6_address.h"
#include "update/provider_presets.h"
#include "update/url_authority.h"

namespace pelorus {

const char* const DefaultUpdateTemplate = "http://localhost/update?hostname=<H>";

std::string PercentEncode(const std::string& value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(value.size());
    for (char c : value) {
        auto byte = static_cast<unsigned char>(c);
        bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                          byte == '_' || byte == '~';
        if (unreserved) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

std::string BuildUpdateUrl(const Config& config, std::string& onlineIp,
                           const std::string& onlineIp6) {
    // Encoding keeps "&", "#" or blanks in a password from breaking the query,
    // and since an encoded value holds no "<", a value that looks like a
    // placeholder is never expanded by a later replacement.
    std::string url = config.updateUrl;
    url = ReplaceAll(std::move(url), "<H>", PercentEncode(config.host));
    url = ReplaceAll(std::move(url), "<U>", PercentEncode(config.user));
    url = ReplaceAll(std::move(url), "<P>", PercentEncode(config.password));
    url = ReplaceAll(std::move(url), "<I>", PercentEncode(onlineIp));
    url = ReplaceAll(std::move(url), kIpv6Placeholder, PercentEncode(onlineIp6));

    for (const char* key : {"&ip=", "&ipaddr=", "&ip4addr=", "&myip="}) {
        if (url.find(key) != std::string::npos) {
            std::string address = ExtractPublicIpv4(url);
            if (!address.empty()) {
                onlineIp = address;
            }
            break;
        }
    }
    return url;
}

std::string CleanServerReply(const std::string& reply) {
    std::string cleaned;
    cleaned.reserve(reply.size());
    for (char c : reply) {
        if (c != '\n' && c != '\r') cleaned += c;
    }
    std::string::size_type open = cleaned.find("<b>");
    if (open == std::string::npos) {
        return cleaned;
    }
    std::string rest = cleaned.substr(open + 3);
    std::string::size_type close = rest.find("</b>");
    return close == std::string::npos ? std::string() : rest.substr(0, close);
}

namespace {

std::string LowerHexEscapes(std::string text) {
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        if (text[i] == '%') {
            for (std::size_t j = i + 1; j <= i + 2; ++j) {
                text[j] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[j])));
            }
        }
    }
    return text;
}

// The way a form decodes and encodes it again: a blank is "+".
std::string FormEncode(const std::string& value) {
    std::string encoded;
    for (const char c : value) {
        encoded += c == ' ' ? std::string("+") : PercentEncode(std::string(1, c));
    }
    return encoded;
}

// The spellings an HTML page gives `value`: "&", "<" and ">" always escaped,
// quotes in each of the common forms or not at all.
std::vector<std::string> HtmlEscapes(const std::string& value) {
    std::string base = ReplaceAll(value, "&", "&amp;");
    base = ReplaceAll(ReplaceAll(std::move(base), "<", "&lt;"), ">", "&gt;");
    std::vector<std::string> forms;
    for (const char* quote : {"\"", "&quot;", "&#34;"}) {
        for (const char* apostrophe : {"'", "&#39;", "&#039;", "&#x27;", "&apos;"}) {
            forms.push_back(ReplaceAll(ReplaceAll(base, "\"", quote), "'", apostrophe));
        }
    }
    return forms;
}

// Every spelling of `secret` a reply may echo: as typed, as the request
// carried it (percent-encoded), as a form echoes it, as a page escapes it.
std::vector<std::string> SecretForms(const std::string& secret) {
    const std::string encoded = PercentEncode(secret);
    const std::string form = FormEncode(secret);
    std::vector<std::string> forms = {secret, encoded, LowerHexEscapes(encoded), form,
                                      LowerHexEscapes(form)};
    for (std::string& escaped : HtmlEscapes(secret)) forms.push_back(std::move(escaped));
    return forms;
}

std::string MaskSecret(std::string text, const std::string& secret,
                       const std::vector<std::string>& extraForms = {}) {
    if (secret.empty()) return text;
    std::vector<std::string> forms = SecretForms(secret);
    forms.insert(forms.end(), extraForms.begin(), extraForms.end());
    // The longest first, so that no form is left half masked by a shorter one inside it.
    std::sort(forms.begin(), forms.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
    for (const std::string& form : forms) {
        text = ReplaceAll(std::move(text), form, kPasswordMask);
    }
    return text;
}

// A terminal showing the log would obey control characters; the tab is harmless.
std::string BlankControlCharacters(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            out += ' ';
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            out += ' ';  // C1 controls, U+0080 to U+009F, such as the one-byte CSI
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::string SafeServerReply(const std::string& reply, const std::string& password,
                            const std::string& user, const std::string& basicAuthPair) {
    // The Authorization header as a page that lists the request's headers
    // shows it: the base64 of "user:password", with or without its padding.
    std::vector<std::string> headerForms;
    if (!basicAuthPair.empty()) {
        for (const int variant :
             {sodium_base64_VARIANT_ORIGINAL, sodium_base64_VARIANT_ORIGINAL_NO_PADDING}) {
            std::string encoded(sodium_base64_ENCODED_LEN(basicAuthPair.size(), variant), '\0');
            sodium_bin2base64(encoded.data(), encoded.size(),
                              reinterpret_cast<const unsigned char*>(basicAuthPair.data()),
                              basicAuthPair.size(), variant);
            encoded.resize(std::strlen(encoded.c_str()));
            headerForms.push_back(std::move(encoded));
        }
    }
    // Masked before cleaning too, so that cutting at "<b>" cannot leave half a
    // password behind, and after it, as removing line ends can join one. The
    // password goes first: a user name inside it must not leave the rest.
    const auto mask = [&](std::string text) {
        return MaskSecret(MaskSecret(std::move(text), password, headerForms), user);
    };
    std::string cleaned = CleanServerReply(mask(reply));
    return BlankControlCharacters(mask(std::move(cleaned)));
}

std::string BasicAuthPair(const std::string& url) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return {};
    }
    // Decoded as libcurl decodes them for the header it sends.
    const auto part = [&handle](CURLUPart which) {
        char* text = nullptr;
        if (curl_url_get(handle.get(), which, &text, CURLU_URLDECODE) != CURLUE_OK)
            return std::string();
        std::string value = text != nullptr ? text : "";
        curl_free(text);
        return value;
    };
    const std::string user = part(CURLUPART_USER);
    const std::string password = part(CURLUPART_PASSWORD);
    if (user.empty() && password.empty()) return {};
    return user + ":" + password;
}

bool UserPartHoldsUser(const std::string& urlTemplate) {
    return AuthorityOf(urlTemplate).userInfo.find("<U>") != std::string_view::npos;
}

std::optional<std::string> SendUpdate(const std::string& url, const std::string& userAgent,
                                      const std::string& password, UpdateAnswer* answer,
                                      const std::string& user) {
    std::optional<FetchReply> reply = FetchAnswer(url, userAgent, false);
    if (!reply) {
        return std::nullopt;
    }
    // An error status says something even without a body ("401" for a wrong
    // password); a success or a redirect without one says nothing.
    if (reply->body.empty() && reply->httpStatus < 400) {
        return std::nullopt;
    }
    if (answer != nullptr) {
        answer->httpStatus = reply->httpStatus;
        answer->retryAfter = reply->retryAfter;
    }
    if (reply->body.empty()) {
        std::string status = "HTTP " + std::to_string(reply->httpStatus);
        if (answer != nullptr) answer->judged = status;
        return status;
    }
    // Judged as it came: cleaning joins lines into words no provider sent,
    // and masking could cut a short password out of "good".
    if (answer != nullptr) answer->judged = reply->body;
    // Some providers echo the request URL on their pages; the reply goes to
    // the status bar, the tray and the log.
    return SafeServerReply(reply->body, password, user, BasicAuthPair(url));
}

namespace {

constexpr std::int64_t kHoldAfterTrouble = 30 * 60;  // the dyndns2 providers' minimum
constexpr std::int64_t kHoldByDefault = 5 * 60;
constexpr std::int64_t kLongestHold = 24 * 60 * 60;

// The lines of a reply that say something, without their surrounding blanks.
std::vector<std::string_view> ReplyLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t begin = line.find_first_not_of(" \t");
        if (begin == std::string_view::npos) continue;
        line = line.substr(begin, line.find_last_not_of(" \t") - begin + 1);
        lines.push_back(line);
    }
    return lines;
}

std::string_view FirstWord(std::string_view line) {
    return line.substr(0, line.find_first_of(" \t"));
}

bool AsksForLater(std::string_view line) {
    const std::string_view word = FirstWord(line);
    return word == "911" || word == "dnserr";
}

bool AnyLineAsksForLater(const std::string& reply) {
    const auto lines = ReplyLines(reply);
    return std::any_of(lines.begin(), lines.end(), AsksForLater);
}

// Retry-After in seconds from `now`; nothing when it is neither a number nor a date.
std::optional<std::int64_t> RetryAfterSeconds(const std::string& value, std::int64_t now) {
    const std::string text = TrimBlanksAndTabs(value);
    if (text.empty()) return std::nullopt;
    if (text.find_first_not_of("0123456789") == std::string::npos) {
        // Long digit strings saturate: the hold is capped anyway.
        return text.size() > 9 ? kLongestHold : std::stoll(text);
    }
    const time_t date = curl_getdate(text.c_str(), nullptr);
    if (date == -1) return std::nullopt;
    return static_cast<std::int64_t>(date) - now;
}

}  // namespace

namespace {

bool ProviderTrouble(long httpStatus) {
    return (httpStatus >= 500 && httpStatus <= 599) || httpStatus == 429;
}

// How bad a verdict is: where the lines of one reply disagree, the worst
// counts. A line that asks for later wins, as a request that is sent again
// loses nothing (one per host name of a multi-host update: a "good" and a
// "911").
int Severity(ReplyKind kind) {
    switch (kind) {
        case ReplyKind::Accepted:
            return 0;
        case ReplyKind::Refused:
            return 1;
        case ReplyKind::TryLater:
            break;
    }
    return 2;
}

// The verdict of the lines that carry one; nothing when none does.
template <typename LineJudge>
std::optional<ReplyKind> JudgeLines(std::string_view text, const LineJudge& judge) {
    std::optional<ReplyKind> verdict;
    for (const std::string_view line : ReplyLines(text)) {
        const std::optional<ReplyKind> said = judge(line);
        if (said && (!verdict || Severity(*said) > Severity(*verdict))) verdict = said;
    }
    return verdict;
}

// A reply is judged line by line as it came; a page whose lines say nothing
// is judged by its first bold part, where such pages put the status. A reply
// that says nothing known is refused.
template <typename LineJudge>
ReplyKind JudgeReply(const std::string& reply, const LineJudge& judge) {
    if (const auto verdict = JudgeLines(reply, judge)) return *verdict;
    const std::size_t open = reply.find("<b>");
    const std::size_t close = open == std::string::npos ? open : reply.find("</b>", open + 3);
    if (close != std::string::npos) {
        if (const auto verdict =
                JudgeLines(std::string_view(reply).substr(open + 3, close - open - 3), judge)) {
            return *verdict;
        }
    }
    return ReplyKind::Refused;
}

template <typename Words>
bool Among(const Words& words, std::string_view word) {
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

// The dyndns2 refusals: a multi-host update that refused one host name must
// not pass for accepted because another line says "good".
constexpr std::string_view kRefusalWords[] = {"badauth", "!donator", "notfqdn", "nohost", "numhost",
                                              "abuse",   "badagent", "badsys",  "!yours"};

// The rule for providers that name no words of their own.
std::optional<ReplyKind> GeneralLineVerdict(long httpStatus, std::string_view line) {
    if (AsksForLater(line)) return ReplyKind::TryLater;
    // An error page may well say "good" somewhere; it has accepted nothing.
    if (httpStatus < 400 && (line.find("good") != std::string_view::npos ||
                             line.find("nochg") != std::string_view::npos)) {
        return ReplyKind::Accepted;
    }
    if (Among(kRefusalWords, FirstWord(line))) return ReplyKind::Refused;
    return std::nullopt;
}

}  // namespace

std::vector<std::string> SplitReplyWords(const std::string& words) {
    std::vector<std::string> split;
    std::size_t pos = 0;
    while (pos <= words.size()) {
        std::size_t end = words.find(',', pos);
        if (end == std::string::npos) end = words.size();
        std::string word = TrimBlanksAndTabs(std::string_view(words).substr(pos, end - pos));
        if (!word.empty()) split.push_back(std::move(word));
        pos = end + 1;
    }
    return split;
}

ReplyKind ClassifyReply(long httpStatus, const std::string& serverReply) {
    if (ProviderTrouble(httpStatus)) return ReplyKind::TryLater;
    return JudgeReply(serverReply, [httpStatus](std::string_view line) {
        return GeneralLineVerdict(httpStatus, line);
    });
}

ReplyKind ClassifyProviderReply(const std::string& url, long httpStatus,
                                const std::string& serverReply, const std::string& goodWords,
                                const std::string& badWords) {
    const ProviderPreset* preset = PresetForUpdateUrl(url);
    const bool presetDecides =
        preset != nullptr && (!preset->accepted.empty() || preset->judgedByStatus);
    if (ProviderTrouble(httpStatus)) return ReplyKind::TryLater;
    if (presetDecides && preset->judgedByStatus) {
        return httpStatus >= 200 && httpStatus <= 299 ? ReplyKind::Accepted : ReplyKind::Refused;
    }
    if (presetDecides) {
        // A provider's own words are whole words: "good" inside another text says nothing.
        return JudgeReply(serverReply, [&](std::string_view line) -> std::optional<ReplyKind> {
            const std::string_view word = FirstWord(line);
            if (Among(preset->tryLater, word)) return ReplyKind::TryLater;
            if (Among(preset->accepted, word)) {
                return httpStatus < 400 ? std::optional(ReplyKind::Accepted) : std::nullopt;
            }
            if (Among(preset->refused, word)) return ReplyKind::Refused;
            return std::nullopt;
        });
    }
    const std::vector<std::string> good = SplitReplyWords(goodWords);
    const std::vector<std::string> bad = SplitReplyWords(badWords);
    if (good.empty() && bad.empty()) return ClassifyReply(httpStatus, serverReply);
    // The configuration's own words first; what they do not name, the general rule.
    return JudgeReply(serverReply, [&](std::string_view line) -> std::optional<ReplyKind> {
        const std::string_view word = FirstWord(line);
        if (Among(bad, word)) return ReplyKind::Refused;
        if (Among(good, word)) {
            return httpStatus < 400 ? std::optional(ReplyKind::Accepted) : std::nullopt;
        }
        return GeneralLineVerdict(httpStatus, line);
    });
}

std::int64_t HoldSeconds(const UpdateAnswer& answer, const std::string& serverReply,
                         std::int64_t now) {
    if (const auto asked = RetryAfterSeconds(answer.retryAfter, now)) {
        // A date in the past asks for no wait; a far one would stop updates
        // for good, which no outage calls for.
        return std::clamp<std::int64_t>(*asked, 0, kLongestHold);
    }
    return AnyLineAsksForLater(serverReply) ? kHoldAfterTrouble : kHoldByDefault;
}

std::string ProviderOf(const std::string& url) {
    return AsciiLower(AuthorityOf(url).hostAndPort);  // never the user name and password
}

bool IsOfferedTemplate(std::string_view urlTemplate) {
    if (PresetForUpdateUrl(urlTemplate) != nullptr) return true;
    const auto plain = [](std::string_view text) {
        return ReplaceAll(std::string(text), "https://", "http://");
    };
    const std::string shown = plain(urlTemplate);
    if (shown == plain(DefaultUpdateTemplate)) return true;
    return std::any_of(
        ProviderTable().begin(), ProviderTable().end(),
        [&](const ProviderPreset& row) { return row.builtIn && shown == plain(row.ipv4Url); });
}

std::string FindProviderTemplate(Config& config, const std::optional<OwnTemplate>& own) {
    // A list's provider is its first name's; a single name is looked up as typed.
    std::string host = config.host;
    if (host.find(',') != std::string::npos) {
        const std::vector<std::string> names = HostNames(host);
        host = names.empty() ? std::string() : names.front();
    }
    if (const ProviderPreset* row = BuiltInProviderFor(host)) {
        config.updateUrl = row->ipv4Url;
        config.ssl = row->ssl;
        ApplySslScheme(config);
        return "Anbieter-URL gefunden:  " + std::string(row->domains.front());
    }
    if (const ProviderPreset* preset = PresetForHostName(host)) {
        ApplyPreset(config, *preset, AddressFamilies::Ipv4);
        ApplySslScheme(config);
        return "Anbieter-URL gefunden:  " + std::string(preset->name);
    }
    if (own && !own->updateUrl.empty()) {
        // Back as it was: a host name typed on the way to the old one must not
        // leave the neutral template, nor turn https into http.
        config.updateUrl = own->updateUrl;
        config.ssl = own->ssl;
        return {};
    }
    config.updateUrl = DefaultUpdateTemplate;
    config.ssl = false;
    ApplySslScheme(config);
    return {};
}

void ApplySslScheme(Config& config) {
    config.updateUrl = config.ssl ? ReplaceAll(std::move(config.updateUrl), "http://", "https://")
                                  : ReplaceAll(std::move(config.updateUrl), "https://", "http://");
}

std::optional<bool> SslOfScheme(std::string_view urlTemplate) {
    const auto starts = [&](std::string_view scheme) {
        return urlTemplate.size() >= scheme.size() &&
               EqualsIgnoreAsciiCase(urlTemplate.substr(0, scheme.size()), scheme);
    };
    if (starts("https://")) return true;
    if (starts("http://")) return false;
    return std::nullopt;
}

void ApplyLoadedScheme(Config& config) {
    // A file without an SSL line, or with SSL = 0 beside an https template, was
    // written by hand; the scheme the user wrote is the one meant.
    if (SslOfScheme(config.updateUrl).value_or(false)) config.ssl = true;
    if (config.ssl) ApplySslScheme(config);
}

}  // namespace pelorus
