#include "core/run_pacing.h"

#include <algorithm>

namespace pelorus {

void RunPacing::Event(Clock::time_point now) {
    if (!firstEvent_) firstEvent_ = now;
    lastEvent_ = now;
}

std::optional<RunPacing::Clock::time_point> RunPacing::Due() const {
    if (!lastEvent_) return std::nullopt;
    const Clock::time_point quiet = std::min(*lastEvent_ + kQuiet, *firstEvent_ + kLongestWait);
    return lastRun_ ? std::max(quiet, *lastRun_ + kSpacing) : quiet;
}

void RunPacing::Started(Clock::time_point now) {
    firstEvent_.reset();
    lastEvent_.reset();
    lastRun_ = now;
}

}  // namespace pelorus
