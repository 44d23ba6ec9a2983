#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>

// Word from the kernel that the machine's addresses may have changed, so that
// a run can follow at once instead of at the next timer tick.
namespace pelorus::platform {

/// Sorts the kernel's routing messages into those that may change what a run
/// publishes and the rest. It keeps what it has seen (links up, usable global
/// addresses, default routes), so that a message repeating the known state
/// (a router advertisement refreshing lifetimes) counts for nothing.
class AddressEvents {
public:
    /// Takes one datagram of routing messages; whether any of them may change
    /// the published addresses: a usable global address that came or went, a
    /// default route of the main table that came or went, a link that came up.
    /// Temporary, tentative and deprecated addresses, link and host scope and
    /// whatever happens on a link that is down do not count.
    bool Feed(const void* data, std::size_t size);

private:
    bool Message(const void* message);

    std::map<int, bool> linkUp_;           // by interface index
    std::set<std::string> addresses_;      // usable global ones, keyed by link and bytes
    std::set<std::string> defaultRoutes_;  // keyed by family, gateway, link and metric
};

/// A routing socket subscribed to link, address and route changes. It never
/// blocks: the caller waits on Fd() (poll, a socket notifier) and then drains.
class AddressWatch {
public:
    /// Subscribes, then reads the present state; Fd() is -1 when the kernel
    /// cannot be asked.
    AddressWatch();
    ~AddressWatch();
    AddressWatch(const AddressWatch&) = delete;
    AddressWatch& operator=(const AddressWatch&) = delete;

    int Fd() const { return fd_; }
    /// Reads the messages waiting; whether any may change the published
    /// addresses. Messages the kernel dropped for want of room count as such.
    bool Drain();

private:
    void ReadPresentState();

    int fd_ = -1;
    AddressEvents events_;
};

}  // namespace pelorus::platform
