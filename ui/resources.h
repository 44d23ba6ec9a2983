#pragma once

#include <QFont>
#include <QIcon>
#include <map>

#include "ui/tables.h"

namespace pelorus::ui {

/// The embedded pictures and the fonts, each decoded or made once and then
/// looked up by its number.
class Resources {
public:
    /// Decodes every picture (with its 2x variant), sets the application's
    /// window icon and makes the fonts.
    void Load();
    const QIcon& Image(ImageId id) const { return images_.at(id); }
    const QFont& Font(FontId id) const { return fonts_.at(id); }

private:
    std::map<ImageId, QIcon> images_;
    std::map<FontId, QFont> fonts_;
};

}  // namespace pelorus::ui
