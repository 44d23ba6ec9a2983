#pragma once

#include <string>

#include "core/app_state.h"

namespace pelorus {

inline constexpr int kUpdateTimerId = 1008;

/// Pieces 1 to 5 of the status line: mode, configuration and host columns.
std::string StatusLineHead(const AppState& state);
/// The address columns before an update request: the "Force-Update!" form
/// when lastIp is empty, else `label` with lastIp. Always 58 characters.
std::string StatusAddressHead(const AppState& state, const std::string& label);

void RunUpdateCycle(AppState& state);
void ForceUpdate(AppState& state);
void ApplyTimerState(AppState& state);
void ToggleTimer(AppState& state);

}  // namespace pelorus
