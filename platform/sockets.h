#pragma once

#include <cstdint>
#include <functional>

#include "platform/address_text.h"

namespace pelorus::platform {

/// Whether a TCP connection to `address` on `port` opens within `timeoutMs`:
/// a probe that a host answers there, closed again at once without a byte
/// sent. `stop` is asked before the wait and about every 100 ms during it;
/// once it says true, the probe ends with false.
bool TcpConnectionOpens(const Ipv4Bytes& address, std::uint16_t port, int timeoutMs,
                        const std::function<bool()>& stop);

}  // namespace pelorus::platform
