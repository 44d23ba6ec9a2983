#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Name lookups that a caller can stop waiting for.
namespace pelorus::platform {

enum class AddressFamily { Ipv4, Ipv6 };

/// The first address of `host` in `family`, as its 4 or 16 bytes; empty when
/// there is none. `stop` is asked while the resolver waits: once it says
/// true, the wait ends with nothing, and the lookup finishes on its own.
std::vector<std::uint8_t> LookUpAddress(const std::string& host, AddressFamily family,
                                        const std::function<bool()>& stop);

}  // namespace pelorus::platform
