#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "core/work_files.h"
#include "support/temp_dir.h"
#include "update/reply_memos.h"
#include "update/update_cycle.h"

namespace pelorus {
namespace {

// A hold memo another program or a damaged disk left: however far ahead its
// time, the run it holds waits a day at most, as a provider's own Retry-After
// would.
TEST(ReplyMemosTest, AHoldReadBackNeverLastsPastADay) {
    test::TempDir app;
    std::filesystem::create_directory(app / "IP");
    Config config;
    config.host = "h.example";
    const WorkPaths paths = WorkPathsFor(app.dir(), config);
    const std::int64_t now = 1767225600;
    for (const std::string time : {"1767312001", "17677227400", "999999999999999999"}) {
        SCOPED_TRACE(time);
        test::WriteFile(paths.hold, time + "\nmembers.dyndns.org\n");
        const auto until = RequestsHeldUntil(ReadReplyMemo(paths, ReplyMemo::Hold), {},
                                             "members.dyndns.org", 0, now);
        EXPECT_TRUE(!until || *until <= now + 24 * 60 * 60) << *until - now << " s";
    }
}

}  // namespace
}  // namespace pelorus
