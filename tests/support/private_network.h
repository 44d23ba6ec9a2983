#pragma once

#include <sched.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>

namespace pelorus::test {

// Runs `body` on a thread of its own (and the threads it starts) in a new
// network namespace with loopback up; false when none can be made (no root).
inline bool RunInPrivateNetwork(const std::function<void()>& body) {
    bool ready = false;
    std::thread worker([&] {
        if (::unshare(CLONE_NEWNET) != 0) return;
        const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        const bool up = s >= 0 && ::ioctl(s, SIOCGIFFLAGS, &request) == 0 &&
                        (request.ifr_flags |= IFF_UP, ::ioctl(s, SIOCSIFFLAGS, &request) == 0);
        if (s >= 0) ::close(s);
        if (!up) return;
        ready = true;
        body();
    });
    worker.join();
    return ready;
}

}  // namespace pelorus::test
