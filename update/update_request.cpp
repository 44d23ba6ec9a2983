#include "update/update_request.h"

#include <cctype>
#include <optional>
#include <utility>

#include "core/frontend.h"
#include "core/status.h"
#include "core/text.h"
#include "update/fetch_url.h"
#include "update/ip_detection.h"
#include "update/ipv6_address.h"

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

void BuildUpdateUrl(AppState& state) {
    // Encoding keeps "&", "#" or blanks in a password from breaking the query,
    // and since an encoded value holds no "<", a value that looks like a
    // placeholder is never expanded by a later replacement.
    std::string url = state.updateUrlTemplate;
    url = ReplaceAll(std::move(url), "<H>", PercentEncode(state.hostName));
    url = ReplaceAll(std::move(url), "<U>", PercentEncode(state.userName));
    url = ReplaceAll(std::move(url), "<P>", PercentEncode(state.password));
    url = ReplaceAll(std::move(url), "<I>", PercentEncode(state.onlineIp));
    url = ReplaceAll(std::move(url), kIpv6Placeholder, PercentEncode(state.onlineIp6));
    state.updateUrl = url;

    for (const char* key : {"&ip=", "&ipaddr=", "&ip4addr=", "&myip="}) {
        if (state.updateUrl.find(key) != std::string::npos) {
            std::string address = ExtractPublicIpv4(state.updateUrl);
            if (!address.empty()) {
                state.onlineIp = address;
            }
            break;
        }
    }
}

std::string CleanServerReply(const std::string& reply) {
    std::string cleaned = ReplaceAll(ReplaceAll(reply, "\n", ""), "\r", "");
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

std::string SafeServerReply(const std::string& reply, const std::string& password) {
    // Masked before cleaning too, so that cutting at "<b>" cannot leave half a
    // password behind, and after it, as removing line ends can join one.
    std::string cleaned = CleanServerReply(MaskPassword(reply, password));
    return BlankControlCharacters(MaskPassword(std::move(cleaned), password));
}

bool SendUpdate(AppState& state) {
    std::optional<std::string> reply = FetchUrl(state.updateUrl, state.userAgent, false);
    if (!reply) {
        return false;
    }
    // Some providers echo the request URL on their pages; the reply goes to
    // the status bar, the tray and the log.
    state.serverReply = SafeServerReply(*reply, state.password);
    return true;
}

void FindProviderTemplate(AppState& state) {
    SetStatus(state, "");
    Frontend& ui = Ui(state);
    std::string host = ui.FieldText(FormField::HostName);
    for (const ProviderTemplate& provider : ProviderTemplates()) {
        if (ContainsIgnoreAsciiCase(host, provider.domain)) {
            ui.SetFieldText(FormField::UpdateUrl, provider.urlTemplate);
            SetStatus(state, "Anbieter-URL gefunden:  " + provider.domain);
            ui.SetSslChecked(provider.ssl);
            ApplySslScheme(state);
            return;
        }
    }
    ui.SetFieldText(FormField::UpdateUrl, DefaultUpdateTemplate);
    ui.SetSslChecked(false);
    ApplySslScheme(state);
}

void ApplySslScheme(AppState& state) {
    Frontend& ui = Ui(state);
    std::string url = ui.FieldText(FormField::UpdateUrl);
    url = ui.SslChecked() ? ReplaceAll(std::move(url), "http://", "https://")
                          : ReplaceAll(std::move(url), "https://", "http://");
    ui.SetFieldText(FormField::UpdateUrl, url);
}

}  // namespace pelorus
