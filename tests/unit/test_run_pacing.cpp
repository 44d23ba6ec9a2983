// The decision between event runs and timer runs, on a clock of the test's own.
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <utility>
#include <vector>

#include "core/run_pacing.h"

namespace pelorus {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;
using Time = RunPacing::Clock::time_point;
using Runs = std::vector<std::pair<seconds, RunCause>>;

// A loop that looks at the clock every second after `t0`, as watch mode's
// waits do: the runs it starts, with their time since `t0` and their cause.
Runs RunsOf(RunPacing& pacing, Time t0, seconds until, const std::vector<seconds>& events) {
    Runs runs;
    for (seconds t{1}; t <= until; ++t) {
        for (const seconds event : events) {
            if (event == t) pacing.Event(t0 + t);
        }
        if (const auto cause = pacing.RunDue(t0 + t)) {
            pacing.Started(t0 + t, *cause);
            runs.emplace_back(t, *cause);
        }
    }
    return runs;
}

TEST(RunPacing, WatchModeRunsOnEventsAndAPeriodAfterTheLastRun) {
    const Time t0{};
    struct Case {
        const char* what;
        std::vector<seconds> events;
        Runs runs;
    };
    using enum RunCause;
    const Case cases[] = {
        {"no event: every period", {}, {{seconds(600), Timer}, {seconds(1200), Timer}}},
        {"an event run puts the next timer run a period after it",
         {seconds(100)},
         {{seconds(102), Event}, {seconds(702), Timer}}},
        // A timer run is no event run: what waits still runs, and the spacing
        // counts from the last event run.
        {"events waiting at a timer run still run",
         {seconds(599)},
         {{seconds(600), Timer}, {seconds(601), Event}, {seconds(1201), Timer}}},
        {"an event run follows the one before by the spacing",
         {seconds(10), seconds(20)},
         {{seconds(12), Event},
          {seconds(72), Event},
          {seconds(672), Timer},
          {seconds(1272), Timer}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunPacing pacing(minutes(10));
        // The first run, at once, begins the period.
        pacing.Started(t0, Timer);
        EXPECT_EQ(pacing.NextDue(), t0 + minutes(10));
        EXPECT_EQ(RunsOf(pacing, t0, seconds(1300), c.events), c.runs);
    }
}

TEST(RunPacing, WithoutAPeriodOnlyEventsStartRuns) {
    // The GUI's update timer runs apart: the network watch asks for event runs alone.
    const Time t0{};
    RunPacing pacing;
    pacing.Started(t0, RunCause::Timer);
    EXPECT_EQ(pacing.NextDue(), std::nullopt);
    EXPECT_EQ(RunsOf(pacing, t0, seconds(3600), {seconds(5), seconds(6), seconds(1000)}),
              (Runs{{seconds(8), RunCause::Event}, {seconds(1002), RunCause::Event}}));
    EXPECT_EQ(pacing.NextDue(), std::nullopt);
}

}  // namespace
}  // namespace pelorus
