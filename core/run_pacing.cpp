#include "core/run_pacing.h"

#include <algorithm>

namespace pelorus {

void RunPacing::Event(Clock::time_point now) { lastEvent_ = now; }

std::optional<RunPacing::Clock::time_point> RunPacing::Due() const {
    if (!lastEvent_) return std::nullopt;
    const Clock::time_point quiet = *lastEvent_ + kQuiet;
    return lastRun_ ? std::max(quiet, *lastRun_ + kSpacing) : quiet;
}

void RunPacing::Started(Clock::time_point now) {
    lastEvent_.reset();
    lastRun_ = now;
}

}  // namespace pelorus
