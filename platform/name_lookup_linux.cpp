#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/name_lookup.h"

namespace pelorus::platform {

namespace {

// How often a waiting caller asks whether to stop.
constexpr auto kStopCheckInterval = std::chrono::milliseconds(50);

struct AddrInfoDeleter {
    void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

std::vector<std::uint8_t> Resolve(const std::string& host, AddressFamily family) {
    addrinfo hints{};
    hints.ai_family = family == AddressFamily::Ipv4 ? AF_INET : AF_INET6;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return {};
    }
    std::unique_ptr<addrinfo, AddrInfoDeleter> owner(found);
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_addr == nullptr || entry->ai_family != hints.ai_family) continue;
        if (entry->ai_family == AF_INET) {
            sockaddr_in ipv4{};
            std::memcpy(&ipv4, entry->ai_addr, sizeof ipv4);
            std::vector<std::uint8_t> bytes(sizeof ipv4.sin_addr);
            std::memcpy(bytes.data(), &ipv4.sin_addr, bytes.size());
            return bytes;
        }
        sockaddr_in6 ipv6{};
        std::memcpy(&ipv6, entry->ai_addr, sizeof ipv6);
        std::vector<std::uint8_t> bytes(sizeof ipv6.sin6_addr);
        std::memcpy(bytes.data(), &ipv6.sin6_addr, bytes.size());
        return bytes;
    }
    return {};
}

// Shared by the caller and the lookup's thread; the last of the two frees it.
struct PendingLookup {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::vector<std::uint8_t> address;
};

}  // namespace

std::vector<std::uint8_t> LookUpAddress(const std::string& host, AddressFamily family,
                                        const std::function<bool()>& stop) {
    // getaddrinfo cannot be interrupted, and on a network that swallows DNS
    // it waits out the resolver's time-out: it runs on a thread of its own,
    // which a caller that stops leaves behind.
    auto pending = std::make_shared<PendingLookup>();
    try {
        std::thread([pending, host, family] {
            std::vector<std::uint8_t> address = Resolve(host, family);
            std::lock_guard lock(pending->mutex);
            pending->address = std::move(address);
            pending->done = true;
            pending->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return Resolve(host, family);  // no thread to be had: wait here
    }
    std::unique_lock lock(pending->mutex);
    while (!pending->done) {
        if (stop && stop()) return {};
        pending->finished.wait_for(lock, kStopCheckInterval);
    }
    return std::move(pending->address);
}

}  // namespace pelorus::platform
