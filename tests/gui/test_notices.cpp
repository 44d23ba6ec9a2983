// Which runs give a desktop notice, and what stands between runs.
#include <gtest/gtest.h>
#include <vector>

#include "ui/notices.h"

namespace pelorus::ui {
namespace {

using enum RunVerdict;
using enum NoticeKind;

RunOutcome Outcome(std::optional<TrayPicture> picture, bool failed, bool tooltip) {
    RunOutcome outcome;
    outcome.picture = picture;
    outcome.failed = failed;
    if (tooltip) outcome.tooltip = "Status(Server): good 1.2.3.4";
    return outcome;
}

TEST(Notices, TheOutcomeSaysWhetherTheRunFailed) {
    struct Case {
        const char* what;
        RunOutcome outcome;
        RunVerdict verdict;
    };
    const Case cases[] = {
        {"no address, offline provider", Outcome(TrayPicture::Error, true, true), Failed},
        {"refused, try later, held", Outcome(TrayPicture::Error, false, true), Failed},
        {"accepted", Outcome(TrayPicture::Normal, false, true), Updated},
        {"address unchanged, nothing sent", Outcome(std::nullopt, false, true), Unchanged},
        {"a field missing", Outcome(std::nullopt, false, false), Neutral},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(VerdictOf(c.outcome), c.verdict);
    }
}

// Runs one after the other from a good start: the notice each one gives.
TEST(Notices, OneNoticePerOutageAndOneWhenItEnds) {
    struct Run {
        RunVerdict verdict;
        NoticeKind notice;
        bool enabled = true;
        bool seenInWindow = false;
    };
    struct Case {
        const char* what;
        std::vector<Run> runs;
    };
    const Case cases[] = {
        {"good, five failures, good",
         {{Updated, None},
          {Failed, Failure},
          {Failed, None},
          {Failed, None},
          {Failed, None},
          {Failed, None},
          {Updated, Recovery}}},
        {"an unchanged address is no news, nor an end of outage to tell",
         {{Unchanged, None}, {Failed, Failure}, {Unchanged, Withdraw}, {Unchanged, None}}},
        {"a second outage is told again",
         {{Failed, Failure}, {Updated, Recovery}, {Failed, Failure}, {Updated, Recovery}}},
        {"a run without verdict neither ends nor starts an outage",
         {{Failed, Failure},
          {Neutral, None},
          {Failed, None},
          {Neutral, None},
          {Updated, Recovery}}},
        {"switched off: nothing, but a standing notice goes when the outage ends",
         {{Failed, None, false},
          {Updated, None, false},
          {Failed, Failure},
          {Updated, Withdraw, false}}},
        {"a hand run the window shows is not told, nor is its outage later",
         {{Failed, None, true, true}, {Failed, None}, {Updated, None}}},
        {"a hand run in view ends an outage quietly",
         {{Failed, Failure}, {Failed, None, true, true}, {Updated, Withdraw, true, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NoticeState state;
        int index = 0;
        for (const Run& run : c.runs) {
            SCOPED_TRACE(index++);
            const NoticeStep step = NextNotice(state, run.verdict, run.enabled, run.seenInWindow);
            EXPECT_EQ(step.notice, run.notice);
            state = step.next;
        }
    }
}

}  // namespace
}  // namespace pelorus::ui
