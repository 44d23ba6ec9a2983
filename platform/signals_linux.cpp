#include <pthread.h>

#include <csignal>
#include <sys/signalfd.h>

#include "platform/signals.h"

namespace pelorus::platform {

namespace {

// Blocked first: the runs' threads inherit the mask, so no signal ends the
// process behind the reader's back.
int BlockAndRead() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

}  // namespace

StopSignals::StopSignals() : fd_(BlockAndRead()) {}

}  // namespace pelorus::platform
