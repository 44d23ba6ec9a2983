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

std::optional<RunCause> RunPacing::RunDue(Clock::time_point now) const {
    if (const auto due = Due(); due && *due <= now) return RunCause::Event;
    if (timerDue_ && *timerDue_ <= now) return RunCause::Timer;
    return std::nullopt;
}

std::optional<RunPacing::Clock::time_point> RunPacing::NextDue() const {
    const auto due = Due();
    if (due && timerDue_) return std::min(*due, *timerDue_);
    return due ? due : timerDue_;
}

void RunPacing::Started(Clock::time_point now, RunCause cause) {
    if (timerPeriod_) timerDue_ = now + *timerPeriod_;
    if (cause == RunCause::Timer) return;
    firstEvent_.reset();
    lastEvent_.reset();
    lastRun_ = now;
}

}  // namespace pelorus
