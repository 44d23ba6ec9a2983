#pragma once

#include <chrono>
#include <optional>

namespace pelorus {

/// Why a run starts without being asked for by hand.
enum class RunCause {
    Event,  // a change of the machine's addresses or routes
    Timer,  // the period passed: for what no local event shows
};

/// When a run that network events ask for is due: once the events have been
/// quiet for a while, but at most a few seconds after the first event of the
/// burst, and never sooner than a minimum spacing after the last such run. An
/// event inside the spacing is kept for its end, not lost.
///
/// With a timer period, it decides between the two kinds of run: a timer run
/// is due a period after the last run of either kind began, and an event run
/// due goes first. Without one, the caller's own timer runs apart from it.
class RunPacing {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds kQuiet{2000};
    static constexpr std::chrono::seconds kSpacing{60};
    /// A stream of events (a flapping link) must not put the run off for ever.
    static constexpr std::chrono::seconds kLongestWait{10};

    RunPacing() = default;
    explicit RunPacing(Clock::duration timerPeriod) : timerPeriod_(timerPeriod) {}

    /// A relevant event at `now`.
    void Event(Clock::time_point now);
    /// When the next event run is due; nothing when no event waits for one.
    std::optional<Clock::time_point> Due() const;
    /// The run to start at `now`, if one is due.
    std::optional<RunCause> RunDue(Clock::time_point now) const;
    /// When RunDue has a run next; nothing until an event (or a first run).
    std::optional<Clock::time_point> NextDue() const;
    /// A run for `cause` has started at `now`. A timer run leaves the events
    /// waiting, and the spacing, as they were.
    void Started(Clock::time_point now, RunCause cause = RunCause::Event);

private:
    // The first and the last of the events not yet run for.
    std::optional<Clock::time_point> firstEvent_;
    std::optional<Clock::time_point> lastEvent_;
    std::optional<Clock::time_point> lastRun_;  // the last event run
    std::optional<Clock::duration> timerPeriod_;
    std::optional<Clock::time_point> timerDue_;
};

}  // namespace pelorus
