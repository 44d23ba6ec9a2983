#include "update/update_request.h"

#include <algorithm>
#include <cctype>
#include <curl/curl.h>
#include <optional>
#include <utility>

#include "core/text.h"
#include "update/fetch_url.h"
#include "update/ip_detection.h"
#include "update/ipv6_address.h"
#include "update/provider_presets.h"

namespace pelorus {

const char* const DefaultUpdateTemplate = "http://localhost/update?hostname=<H>";

const std::vector<ProviderTemplate>& ProviderTemplates() {
    static const std::vector<ProviderTemplate> providers = {
        {"dnshome.de", "http://www.dnshome.de/upd.php?username=<U>&password=<P>&hostname=<H>",
         true},
        {"dyndnss.net", "http://dyndnss.net/?user=<U>&pass=<P>&domain=<H>&updater=other", false},
        {"ddnss.de", "http://www.ddnss.de/upd.php?user=<U>&pwd=<P>&host=<H>", true},
    };
    return providers;
}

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

std::string MaskPassword(std::string text, const std::string& password) {
    if (password.empty()) return text;
    const std::string encoded = PercentEncode(password);
    std::string lowerHex = encoded;  // an echo may spell the escapes in lower case
    for (std::size_t i = 0; i + 2 < lowerHex.size(); ++i) {
        if (lowerHex[i] == '%') {
            for (std::size_t j = i + 1; j <= i + 2; ++j) {
                lowerHex[j] =
                    static_cast<char>(std::tolower(static_cast<unsigned char>(lowerHex[j])));
            }
        }
    }
    for (const std::string& form : {password, encoded, lowerHex}) {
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
                            const std::string& user) {
    // Masked before cleaning too, so that cutting at "<b>" cannot leave half a
    // password behind, and after it, as removing line ends can join one. The
    // password goes first: a user name inside it must not leave the rest.
    const auto mask = [&](std::string text) {
        return MaskPassword(MaskPassword(std::move(text), password), user);
    };
    std::string cleaned = CleanServerReply(mask(reply));
    return BlankControlCharacters(mask(std::move(cleaned)));
}

bool UserPartHoldsUser(const std::string& urlTemplate) {
    const std::size_t scheme = urlTemplate.find("://");
    const std::size_t begin = scheme == std::string::npos ? 0 : scheme + 3;
    const std::string authority =
        urlTemplate.substr(begin, urlTemplate.find_first_of("/?#", begin) - begin);
    const std::size_t at = authority.rfind('@');
    return at != std::string::npos && authority.substr(0, at).find("<U>") != std::string::npos;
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
    if (answer != nullptr) answer->judged = SafeServerReply(reply->body, password);
    // Some providers echo the request URL on their pages; the reply goes to
    // the status bar, the tray and the log.
    return SafeServerReply(reply->body, password, user);
}

namespace {

constexpr std::int64_t kHoldAfterTrouble = 30 * 60;  // the dyndns2 providers' minimum
constexpr std::int64_t kHoldByDefault = 5 * 60;
constexpr std::int64_t kLongestHold = 24 * 60 * 60;

std::string FirstWord(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_first_of(" \t", begin) - begin);
}

bool AsksForLater(const std::string& serverReply) {
    const std::string word = FirstWord(serverReply);
    return word == "911" || word == "dnserr";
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

ReplyKind ClassifyReply(long httpStatus, const std::string& serverReply) {
    if ((httpStatus >= 500 && httpStatus <= 599) || httpStatus == 429 ||
        AsksForLater(serverReply)) {
        return ReplyKind::TryLater;
    }
    if (serverReply.find("good") != std::string::npos ||
        serverReply.find("nochg") != std::string::npos) {
        return ReplyKind::Accepted;
    }
    return ReplyKind::Refused;
}

ReplyKind ClassifyProviderReply(const std::string& url, long httpStatus,
                                const std::string& serverReply) {
    const ProviderPreset* preset = PresetForUpdateUrl(url);
    if (preset == nullptr || (preset->accepted.empty() && !preset->judgedByStatus)) {
        return ClassifyReply(httpStatus, serverReply);
    }
    if ((httpStatus >= 500 && httpStatus <= 599) || httpStatus == 429) {
        return ReplyKind::TryLater;
    }
    if (preset->judgedByStatus) {
        return httpStatus >= 200 && httpStatus <= 299 ? ReplyKind::Accepted : ReplyKind::Refused;
    }
    // A provider's own words are whole words: "good" inside another text says nothing.
    const std::string word = FirstWord(serverReply);
    const auto among = [&word](const std::vector<std::string_view>& words) {
        return std::find(words.begin(), words.end(), word) != words.end();
    };
    if (httpStatus < 400 && among(preset->accepted)) return ReplyKind::Accepted;
    if (among(preset->tryLater)) return ReplyKind::TryLater;
    return ReplyKind::Refused;
}

std::int64_t HoldSeconds(const UpdateAnswer& answer, const std::string& serverReply,
                         std::int64_t now) {
    if (const auto asked = RetryAfterSeconds(answer.retryAfter, now)) {
        // A date in the past asks for no wait; a far one would stop updates
        // for good, which no outage calls for.
        return std::clamp<std::int64_t>(*asked, 0, kLongestHold);
    }
    return AsksForLater(serverReply) ? kHoldAfterTrouble : kHoldByDefault;
}

std::string ProviderOf(const std::string& url) {
    const std::size_t scheme = url.find("://");
    const std::size_t begin = scheme == std::string::npos ? 0 : scheme + 3;
    std::string authority = url.substr(begin, url.find_first_of("/?#", begin) - begin);
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos) {
        authority.erase(0, at + 1);  // never the user name and password
    }
    return AsciiLower(authority);
}

bool IsOfferedTemplate(std::string_view urlTemplate) {
    if (PresetForUpdateUrl(urlTemplate) != nullptr) return true;
    const auto plain = [](std::string_view text) {
        return ReplaceAll(std::string(text), "https://", "http://");
    };
    const std::string shown = plain(urlTemplate);
    if (shown == plain(DefaultUpdateTemplate)) return true;
    return std::any_of(
        ProviderTemplates().begin(), ProviderTemplates().end(),
        [&](const ProviderTemplate& row) { return shown == plain(row.urlTemplate); });
}

std::string FindProviderTemplate(Config& config, const std::optional<OwnTemplate>& own) {
    for (const ProviderTemplate& provider : ProviderTemplates()) {
        if (ContainsIgnoreAsciiCase(config.host, provider.domain)) {
            config.updateUrl = provider.urlTemplate;
            config.ssl = provider.ssl;
            ApplySslScheme(config);
            return "Anbieter-URL gefunden:  " + provider.domain;
        }
    }
    if (const ProviderPreset* preset = PresetForHostName(config.host)) {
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
