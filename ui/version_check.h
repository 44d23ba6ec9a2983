#pragma once

#include "core/app_state.h"

namespace pelorus::ui {

/// Asks whether a newer build is published and tells the user; offers the
/// download page when one is.
void CheckForNewVersion(AppState& state);

}  // namespace pelorus::ui
