#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/address_text.h"

namespace pelorus::platform {

std::optional<Ipv4Bytes> ParseIpv4(const std::string& text) {
    Ipv4Bytes bytes{};
    if (inet_pton(AF_INET, text.c_str(), bytes.data()) != 1) return std::nullopt;
    return bytes;
}

std::optional<Ipv6Bytes> ParseIpv6(const std::string& text) {
    Ipv6Bytes bytes{};
    if (inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1) return std::nullopt;
    return bytes;
}

std::string FormatIpv4(const Ipv4Bytes& bytes) {
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, bytes.data(), text, sizeof text) == nullptr) return {};
    return text;
}

std::string FormatIpv6(const Ipv6Bytes& bytes) {
    char text[INET6_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET6, bytes.data(), text, sizeof text) == nullptr) return {};
    return text;
}

}  // namespace pelorus::platform
