#pragma once

#include <string>

#include "core/config.h"
#include "ui/resources.h"
#include "ui/top_window.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace pelorus::ui {

/// The update-URL editor, owned by the main window: the update-URL template, the box
/// "SSL" and the label that names the placeholders.
class UrlEditorWindow final : public TopWindow {
    Q_OBJECT

public:
    UrlEditorWindow(const Resources& resources, QWidget* owner);

    /// Lays the field and the box out for the current width.
    void Layout() override;

    /// Shows the configuration's template and SSL setting; raises neither
    /// `sslClicked` nor `configEdited`.
    void ShowConfig(const Config& config);
    /// Puts what the window shows of a configuration into `config`.
    void ReadInto(Config& config) const;

signals:
    /// The user changed the template or the box.
    void configEdited();
    /// The user clicked the box, by mouse or keyboard.
    void sslClicked();

private:
    QLineEdit* field_ = nullptr;
    QCheckBox* sslBox_ = nullptr;
    QLabel* label_ = nullptr;
};

}  // namespace pelorus::ui
