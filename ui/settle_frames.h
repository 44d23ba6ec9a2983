#pragma once

#include <chrono>

namespace pelorus::ui {

/// On Wayland, waits until the compositor has answered the last frame of every
/// shown window, at most `limit`; elsewhere returns at once.
///
/// Qt 6.4's Wayland client frees a window's pending frame callback on the GUI
/// thread when the window is hidden or destroyed, while its own event thread
/// may be delivering that callback and freeing it too: the process then aborts
/// in libwayland ("wl_proxy_unref: Assertion `proxy->refcount > 0' failed").
/// With no frame in flight there is nothing to free twice, so a window that
/// is hidden or destroyed right after it painted (a click on its close box, a
/// window that has just opened when the program quits) waits for its frame.
void SettleFrames(std::chrono::milliseconds limit = std::chrono::milliseconds(500));

/// Whether the program ends with its windows still standing, for the display
/// server to drop with the connection, rather than hiding and destroying them
/// and the application object: on Wayland, where a frame in flight can still
/// abort the process as a window goes (the wait above is bounded, and a loaded
/// machine can exceed it), and where Qt 6.4 can hang for good as it
/// disconnects (its event thread waits for a read no other thread finishes).
bool LeaveWindowsAtExit();

}  // namespace pelorus::ui
