#pragma once

#include <optional>

#include "ui/tray_picture.h"
#include "update/update_cycle.h"

namespace pelorus::ui {

/// The tray picture a run of `kind` shows; nothing leaves the picture as it
/// is (an unchanged address, or a form that sent nothing).
constexpr std::optional<TrayPicture> TrayPictureOf(OutcomeKind kind) {
    switch (kind) {
        case OutcomeKind::FormIncomplete:
        case OutcomeKind::Unchanged:
            return std::nullopt;
        case OutcomeKind::Accepted:
            return TrayPicture::Normal;
        case OutcomeKind::BadTemplate:
        case OutcomeKind::NoAddress:
        case OutcomeKind::NoIpv6Address:
        case OutcomeKind::RefusedBefore:
        case OutcomeKind::Held:
        case OutcomeKind::ProviderOffline:
        case OutcomeKind::TryLater:
        case OutcomeKind::Refused:
            return TrayPicture::Error;
    }
    return std::nullopt;
}

}  // namespace pelorus::ui
