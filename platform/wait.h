#pragma once

#include <initializer_list>
#include <optional>
#include <vector>

namespace pelorus::platform {

/// Waits until one of `descriptors` turns readable or `timeoutMs` passed (-1:
/// no end). For each descriptor, in order, whether it is readable; a negative
/// one never is. A signal ending the wait early is no failure (none is
/// readable then); nothing when the wait itself failed.
std::optional<std::vector<bool>> WaitReadable(std::initializer_list<int> descriptors,
                                              int timeoutMs);

}  // namespace pelorus::platform
