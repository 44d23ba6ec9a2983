#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/descriptor.h"
#include "platform/sockets.h"

namespace pelorus::platform {

namespace {

constexpr int kStopCheckMs = 100;

}  // namespace

bool TcpConnectionOpens(const Ipv4Bytes& address, std::uint16_t port, int timeoutMs,
                        const std::function<bool()>& stop) {
    const Fd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.valid()) return false;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    std::memcpy(&target.sin_addr, address.data(), address.size());
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
        return true;
    }
    if (errno != EINPROGRESS) return false;
    // In slices, so that a stop asked for ends the wait soon.
    pollfd waiter{socket.get(), POLLOUT, 0};
    int ready = 0;
    for (int waited = 0; waited < timeoutMs && ready == 0 && !stop();) {
        const int slice = std::min(kStopCheckMs, timeoutMs - waited);
        ready = ::poll(&waiter, 1, slice);
        if (ready < 0 && errno == EINTR) ready = 0;
        waited += slice;
    }
    if (ready <= 0 || (waiter.revents & POLLOUT) == 0) return false;
    // Writable also means "failed"; the pending error tells the two apart.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) return false;
    return error == 0;
}

}  // namespace pelorus::platform
