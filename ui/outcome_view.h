#pragma once

#include <optional>

#include "ui/tray_picture.h"
#include "update/update_cycle.h"

namespace pelorus::ui {

/// The tray picture a run of `kind` shows; nothing leaves the picture as it
/// is (an unchanged address, or a form that sent nothing).
constexpr std::optional<TrayPicture> TrayPictureOf(OutcomeKind kind) {
    if (kind == OutcomeKind::FormIncomplete || kind == OutcomeKind::Unchanged) return std::nullopt;
    return RunWentWrong(kind) ? TrayPicture::Error : TrayPicture::Normal;
}

}  // namespace pelorus::ui
