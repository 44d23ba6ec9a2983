#pragma once

#include <map>

#include "core/app_state.h"
#include "ui/numbered_window.h"
#include "ui/resources.h"

namespace pelorus::ui {

/// Window 2: the program's texts in captioned frames and the hyperlinks. It
/// is built anew on every open and deletes itself when closed.
class InfoWindow final : public NumberedWindow {
public:
    /// Builds the window at the given size, centred on the area.
    InfoWindow(Dispatcher& dispatcher, const Resources& resources, const AppState& state,
               const QSize& size, const QRect& centreOn);

    /// A numbered control, or nullptr.
    QWidget* Control(ControlId id) const;

private:
    std::map<ControlId, QWidget*> controls_;
};

}  // namespace pelorus::ui
