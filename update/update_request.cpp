#include "update/update_request.h"

#include <optional>
#include <utility>

#include "core/frontend.h"
#include "core/status.h"
#include "core/text.h"
#include "update/fetch_url.h"
#include "update/ip_detection.h"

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

bool SendUpdate(AppState& state) {
    std::optional<std::string> reply = FetchUrl(state.updateUrl, state.userAgent, false);
    if (!reply) {
        return false;
    }
    state.serverReply = CleanServerReply(*reply);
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
