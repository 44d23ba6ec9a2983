#pragma once

#include <functional>
#include <string>

#include "core/app_state.h"
#include "ui/resources.h"
#include "ui/top_window.h"

namespace pelorus::ui {

/// The information window: the program's texts in captioned frames and the hyperlinks. It
/// is built anew on every open and deletes itself when closed.
class InfoWindow final : public TopWindow {
    Q_OBJECT

public:
    /// What its hyperlinks do, given by the controller.
    struct Links {
        std::function<void(const std::string& url)> open;
        std::function<void()> checkVersion;
    };

    /// Builds the window at the given size, centred on the area.
    InfoWindow(const Resources& resources, const Options& options, Links links, const QSize& size,
               const QRect& centreOn);

private:
    void Follow(ControlId link) const;

    Links links_;
};

}  // namespace pelorus::ui
