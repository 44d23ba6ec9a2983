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

}  // namespace pelorus::ui
