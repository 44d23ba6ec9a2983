#include "update/ip_detection.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/text.h"
#include "platform/address_text.h"
#include "platform/name_lookup.h"
#include "platform/sockets.h"
#include "update/fetch_url.h"
#include "update/url_authority.h"

namespace pelorus {

const char* const PublicIpv4Pattern =
    R"(^([0-9]|[1-9][0-9]|1[0-9]{2}|2[0-4][0-9]|25[0-5])(?<!172\.(16|17|18|19|20|21|22|23|24|25|26|27|28|29|30|31))(?<!127)(?<!^10)(?<!^0)\.([0-9]|[1-9][0-9]|1[0-9]{2}|2[0-4][0-9]|25[0-5])(?<!192\.168)(?<!172\.(16|17|18|19|20|21|22|23|24|25|26|27|28|29|30|31))\.([0-9]|[1-9][0-9]|1[0-9]{2}|2[0-4][0-9]|25[0-5])\.([0-9]|[1-9][0-9]|1[0-9]{2}|2[0-4][0-9]|25[0-5])(?<!\.255$)$)";

namespace {

constexpr int kProbeTimeoutMs = 3000;

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// By default a cancelled run stops waiting for the resolver.
std::optional<platform::Ipv4Bytes> ResolveIpv4(
    const std::string& host, const std::function<bool()>& giveUp = &TransfersCancelled) {
    if (auto address = platform::ParseIpv4(host)) {
        return address;
    }
    const std::vector<std::uint8_t> bytes =
        platform::LookUpAddress(host, platform::AddressFamily::Ipv4, giveUp);
    platform::Ipv4Bytes address{};
    if (bytes.size() != address.size()) {
        return std::nullopt;
    }
    std::copy(bytes.begin(), bytes.end(), address.begin());
    return address;
}

// The service URLs carry no port; one written into a URL anyway is dropped,
// since the probe only asks whether the host answers on the scheme's port.
std::string ServiceHost(const std::string& url) { return std::string(AuthorityOf(url).host); }

}  // namespace

std::vector<std::string> IpServiceList() {
    return {
        // HTTPS only: anyone on the path of a plain answer could choose the
        // address this machine publishes.
        "https://ip4.dnshome.de", "https://checkip.amazonaws.com", "https://icanhazip.com",
        "https://api.ipify.org",  "https://wtfismyip.com/text",
    };
}

bool DetectOnlineIp(const std::vector<std::string>& services, const std::string& userAgent,
                    std::string& onlineIp) {
    for (const std::string& url : services) {
        if (TransfersCancelled()) return false;
        if (!IsServiceReachable(url)) {
            continue;
        }
        std::optional<std::string> reply = FetchUrl(url, userAgent, false);
        if (!reply) {
            continue;
        }
        onlineIp = ExtractPublicIpv4(*reply);
        if (!onlineIp.empty()) {
            return true;
        }
    }
    return false;
}

bool IsServiceReachable(const std::string& url) {
    std::uint16_t port = url.find("https://") != std::string::npos ? 443 : 80;
    std::string host = ServiceHost(url);
    if (host.empty()) {
        return false;
    }
    // The name lookup counts within the probe's time: a resolver that never
    // answers would otherwise hold each probe for its own time-out.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kProbeTimeoutMs);
    std::optional<platform::Ipv4Bytes> address = ResolveIpv4(host, [deadline] {
        return TransfersCancelled() || std::chrono::steady_clock::now() >= deadline;
    });
    if (!address) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    return left > 0 && platform::TcpConnectionOpens(*address, port, static_cast<int>(left),
                                                    &TransfersCancelled);
}

bool IsReachableIpv4(const std::string& dotted) {
    const std::optional<platform::Ipv4Bytes> address = platform::ParseIpv4(dotted);
    if (!address) return false;
    const std::uint32_t value = std::uint32_t{(*address)[0]} << 24 |
                                std::uint32_t{(*address)[1]} << 16 |
                                std::uint32_t{(*address)[2]} << 8 | (*address)[3];
    // Blocks no machine is reached under from the internet, beyond those the
    // pattern already refuses: this network, the shared space of carrier-grade
    // NAT (an echo there shows the provider's address), link-local, protocol
    // assignments, benchmarking, multicast and the reserved block.
    struct Block {
        std::uint32_t base;
        int prefix;
    };
    static constexpr Block kRefused[] = {
        {0x00000000, 8},  {0x64400000, 10}, {0xA9FE0000, 16}, {0xC0000000, 24},
        {0xC6120000, 15}, {0xE0000000, 4},  {0xF0000000, 4},
    };
    for (const Block& block : kRefused) {
        const std::uint32_t mask = ~std::uint32_t{0} << (32 - block.prefix);
        if ((value & mask) == block.base) return false;
    }
    return true;
}

std::string ExtractPublicIpv4(const std::string& text) {
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    std::unique_ptr<pcre2_code, CodeDeleter> code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(PublicIpv4Pattern), PCRE2_ZERO_TERMINATED,
                      PCRE2_UTF, &errorCode, &errorOffset, nullptr));
    if (!code) {
        return {};
    }
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> match(
        pcre2_match_data_create_from_pattern(code.get(), nullptr));
    if (!match) {
        return {};
    }
    auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    std::string last;
    PCRE2_SIZE offset = 0;
    while (offset <= text.size()) {
        int found = pcre2_match(code.get(), subject, text.size(), offset, 0, match.get(), nullptr);
        if (found < 0) {
            break;
        }
        const PCRE2_SIZE* bounds = pcre2_get_ovector_pointer(match.get());
        last = text.substr(bounds[0], bounds[1] - bounds[0]);
        // An empty match would find itself again; step over it.
        offset = bounds[1] > bounds[0] ? bounds[1] : bounds[1] + 1;
    }
    last = TrimSpaces(last);
    return IsReachableIpv4(last) ? last : std::string();
}

std::string LookupHostAddress(const std::string& hostName) {
    std::optional<platform::Ipv4Bytes> address = ResolveIpv4(hostName);
    if (!address) {
        return "0.0.0.0";
    }
    std::string dotted = platform::FormatIpv4(*address);
    if (dotted.empty()) {
        return "0.0.0.0";
    }
    return dotted;
}

}  // namespace pelorus
