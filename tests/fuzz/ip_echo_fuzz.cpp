// Feeds arbitrary IP-echo replies to the address pattern and checks its
// answer against a reading of its own: an address is taken exactly when the
// whole reply is one dotted IPv4 address (a final LF aside) in the ranges the
// internet reaches a machine under.
#include <arpa/inet.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/text.h"
#include "update/ip_detection.h"

namespace {

// Four decimal numbers up to 255 without leading zeros, joined by dots.
std::optional<std::uint32_t> DottedQuad(std::string_view text) {
    std::uint32_t value = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.') return std::nullopt;
            text.remove_prefix(1);
        }
        std::size_t digits = 0;
        while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9') {
            ++digits;
        }
        if (digits == 0 || digits > 3 || (digits > 1 && text.front() == '0')) return std::nullopt;
        const int number = std::stoi(std::string(text.substr(0, digits)));
        if (number > 255) return std::nullopt;
        value = (value << 8) | static_cast<std::uint32_t>(number);
        text.remove_prefix(digits);
    }
    if (!text.empty()) return std::nullopt;
    return value;
}

bool InBlock(std::uint32_t value, std::uint32_t base, int prefix) {
    const std::uint32_t mask = ~std::uint32_t{0} << (32 - prefix);
    return (value & mask) == base;
}

// The ranges that never name this machine as the internet sees it: private,
// loopback, this network, shared NAT, link-local, protocol assignments,
// benchmarking, multicast, reserved, and a last number of 255.
bool Public(std::uint32_t value) {
    static constexpr struct {
        std::uint32_t base;
        int prefix;
    } kRefused[] = {
        {0x00000000, 8},  {0x0A000000, 8},  {0x7F000000, 8},  {0x64400000, 10},
        {0xA9FE0000, 16}, {0xAC100000, 12}, {0xC0000000, 24}, {0xC0A80000, 16},
        {0xC6120000, 15}, {0xE0000000, 4},  {0xF0000000, 4},
    };
    for (const auto& block : kRefused) {
        if (InBlock(value, block.base, block.prefix)) return false;
    }
    return (value & 0xFF) != 0xFF;
}

// What the pattern should take from `text`: the address, or "".
std::string Expected(const std::string& text) {
    std::string_view address = text;
    if (!address.empty() && address.back() == '\n') address.remove_suffix(1);
    const std::optional<std::uint32_t> value = DottedQuad(address);
    if (!value || !Public(*value)) return {};
    return std::string(address);
}

void Check(const std::string& text) {
    const std::string found = pelorus::ExtractPublicIpv4(text);
    if (found != Expected(text)) std::abort();
    if (found.empty()) return;
    // What was taken is taken again, and the system's own reading agrees.
    if (pelorus::ExtractPublicIpv4(found) != found) std::abort();
    in_addr address{};
    if (inet_pton(AF_INET, found.c_str(), &address) != 1 || !pelorus::IsReachableIpv4(found)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string raw(reinterpret_cast<const char*>(data), size);
    // As the fetch hands the body on: up to its first zero byte, as UTF-8.
    Check(pelorus::SanitizeUtf8(raw.substr(0, raw.find('\0'))));
    // The pattern also reads whole update URLs; whatever the bytes, it must not fail.
    Check(raw);
    return 0;
}
