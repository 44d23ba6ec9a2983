#pragma once

#include <functional>
#include <string>

#include "core/app_state.h"
#include "ui/dialogs.h"

namespace pelorus::ui {

/// Asks whether a newer build is published and tells the user; offers the
/// download page when one is.
void CheckForNewVersion(const Options& options, Dialogs& dialogs,
                        const std::function<void(const std::string&)>& showStatus);

}  // namespace pelorus::ui
