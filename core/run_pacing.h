#pragma once

#include <chrono>
#include <optional>

namespace pelorus {

/// When a run that network events ask for is due: once the events have been
/// quiet for a while, but at most a few seconds after the first event of the
/// burst, and never sooner than a minimum spacing after the last such run. An
/// event inside the spacing is kept for its end, not lost.
class RunPacing {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds kQuiet{2000};
    static constexpr std::chrono::seconds kSpacing{60};
    /// A stream of events (a flapping link) must not put the run off for ever.
    static constexpr std::chrono::seconds kLongestWait{10};

    /// A relevant event at `now`.
    void Event(Clock::time_point now);
    /// When the next run is due; nothing when no event waits for one.
    std::optional<Clock::time_point> Due() const;
    /// The run due has started at `now`.
    void Started(Clock::time_point now);

private:
    // The first and the last of the events not yet run for.
    std::optional<Clock::time_point> firstEvent_;
    std::optional<Clock::time_point> lastEvent_;
    std::optional<Clock::time_point> lastRun_;
};

}  // namespace pelorus
