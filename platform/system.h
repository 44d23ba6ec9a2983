#pragma once

#include <cstdint>
#include <string>

// The clock and the system's name.
namespace pelorus::platform {

/// Seconds since the epoch.
std::int64_t Now();
/// The system and its release as one token, such as "Linux_6.1.0".
std::string OsVersion();

}  // namespace pelorus::platform
