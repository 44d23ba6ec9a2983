#pragma once

// The memos a run leaves beside the last-IP file, which the next run reads
// back: what the provider refused ("_refused"), until when it asked for a
// pause ("_hold") and when it was last asked ("_sent"). Another program or a
// damaged disk may leave them in any shape.
#include <cstdint>
#include <optional>
#include <string>

#include "core/config.h"
#include "core/work_files.h"

namespace pelorus {

/// The refusal memo: the addresses sent, then the salt and digest of the
/// configuration they were sent with, one a line.
struct Refusal {
    std::string addresses;
    std::string salt;
    std::string digest;
};
/// The refusal memo of `paths`; nothing when there is none or it is damaged.
std::optional<Refusal> ReadRefusal(const WorkPaths& paths);
/// Whether the refusal was of `config` as it is now (a slow digest).
bool RefusedThisConfiguration(const Refusal& refusal, const Config& config);
/// The memo that remembers a refusal of `config` at `addresses`; "" (delete
/// the memo) when no digest can be made.
std::string RefusalMemo(const Config& config, const std::string& addresses);

/// A time memo: a time (seconds since the epoch), then the provider it concerns.
std::string TimeMemo(std::int64_t time, const std::string& provider);
// How long the time memos hold requests back: RequestsHeldUntil in
// update/update_cycle.h.

}  // namespace pelorus
