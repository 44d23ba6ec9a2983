#pragma once

#include "core/app_state.h"
#include "ui/resources.h"
#include "ui/top_window.h"

namespace pelorus::ui {

class Actions;
class Session;

/// The information window: the program's texts in captioned frames and the hyperlinks,
/// which it hands to the session. It is built anew on every open and deletes
/// itself when closed.
class InfoWindow final : public TopWindow {
    Q_OBJECT

public:
    /// Builds the window at the given size, centred on the area.
    InfoWindow(const Resources& resources, const Actions& actions, Session& session,
               const QSize& size, const QRect& centreOn);

    /// Hides the window and deletes it once its events are over (the close
    /// may come from one of them).
    void Close();

private:
    void Follow(ControlId link);

    Session& session_;
    bool closing_ = false;
};

}  // namespace pelorus::ui
