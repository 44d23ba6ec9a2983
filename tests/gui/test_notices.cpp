// Which runs give a desktop notice, and what stands between runs.
#include <gtest/gtest.h>
#include <vector>

#include "ui/notices.h"
#include "ui/outcome_view.h"

namespace pelorus::ui {
namespace {

using enum NoticeKind;

// What each kind of run is to the notices.
constexpr OutcomeKind Failed = OutcomeKind::NoAddress;
constexpr OutcomeKind Updated = OutcomeKind::Accepted;
constexpr OutcomeKind Unchanged = OutcomeKind::Unchanged;
constexpr OutcomeKind Neutral = OutcomeKind::FormIncomplete;

TEST(Notices, EveryRunWithTheErrorPictureStartsAnOutage) {
    for (const OutcomeKind kind :
         {OutcomeKind::BadTemplate, OutcomeKind::NoAddress, OutcomeKind::NoIpv6Address,
          OutcomeKind::RefusedBefore, OutcomeKind::Held, OutcomeKind::ProviderOffline,
          OutcomeKind::TryLater, OutcomeKind::Refused}) {
        SCOPED_TRACE(static_cast<int>(kind));
        EXPECT_EQ(TrayPictureOf(kind), TrayPicture::Error);
        const NoticeStep step = NextNotice({}, kind, true, false);
        EXPECT_EQ(step.notice, Failure);
        EXPECT_EQ(step.next, (NoticeState{true, true}));
    }
    // The others leave a good start as it is.
    for (const OutcomeKind kind :
         {OutcomeKind::Accepted, OutcomeKind::Unchanged, OutcomeKind::FormIncomplete}) {
        SCOPED_TRACE(static_cast<int>(kind));
        EXPECT_NE(TrayPictureOf(kind), TrayPicture::Error);
        EXPECT_EQ(NextNotice({}, kind, true, false).notice, None);
    }
}

// Runs one after the other from a good start: the notice each one gives.
TEST(Notices, OneNoticePerOutageAndOneWhenItEnds) {
    struct Run {
        OutcomeKind kind;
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
        {"a run that tried nothing neither ends nor starts an outage",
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
            const NoticeStep step = NextNotice(state, run.kind, run.enabled, run.seenInWindow);
            EXPECT_EQ(step.notice, run.notice);
            state = step.next;
        }
    }
}

}  // namespace
}  // namespace pelorus::ui
