#pragma once

#include "platform/descriptor.h"

namespace pelorus::platform {

/// A descriptor one thread makes readable to wake another that waits on it
/// (WaitReadable, a socket notifier).
class WakeEvent {
public:
    WakeEvent();
    /// -1 when none could be made.
    int Fd() const { return fd_.get(); }
    /// Makes Fd() readable; safe from any thread.
    void Signal();
    /// Makes Fd() unreadable again until the next Signal.
    void Clear();

private:
    platform::Fd fd_;
};

}  // namespace pelorus::platform
