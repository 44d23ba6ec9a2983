#pragma once

#include "platform/descriptor.h"

namespace pelorus::platform {

/// SIGTERM and SIGINT, blocked in the thread that makes this and in every
/// thread it starts afterwards, and read from a descriptor instead: a loop
/// sees a stop asked for between its waits, whichever thread it reached.
class StopSignals {
public:
    StopSignals();
    /// Readable once a stop signal arrived; -1 when none can be read.
    int Fd() const { return fd_.get(); }

private:
    platform::Fd fd_;
};

}  // namespace pelorus::platform
