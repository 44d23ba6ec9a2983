#include <poll.h>

#include <cerrno>

#include "platform/wait.h"

namespace pelorus::platform {

std::optional<std::vector<bool>> WaitReadable(std::initializer_list<int> descriptors,
                                              int timeoutMs) {
    std::vector<pollfd> waits;
    waits.reserve(descriptors.size());
    // poll passes over a negative descriptor and leaves its events clear.
    for (const int fd : descriptors) waits.push_back({fd, POLLIN, 0});
    const int ready = ::poll(waits.data(), waits.size(), timeoutMs);
    if (ready < 0 && errno != EINTR) return std::nullopt;
    std::vector<bool> readable;
    readable.reserve(waits.size());
    for (const pollfd& entry : waits) readable.push_back((entry.revents & POLLIN) != 0);
    return readable;
}

}  // namespace pelorus::platform
