#pragma once

#include "ui/numbered_window.h"
#include "ui/resources.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace pelorus::ui {

/// Window 1, owned by the main window: the update-URL template (field 16),
/// the box "SSL" and the label that names the placeholders.
class UrlEditorWindow final : public NumberedWindow {
public:
    UrlEditorWindow(Dispatcher& dispatcher, const Resources& resources, QWidget* owner);

    /// Lays the field and the box out for the current width.
    void Layout();

    QLineEdit* UrlField() const { return field_; }
    QCheckBox* SslBox() const { return sslBox_; }
    QLabel* VariablesLabel() const { return label_; }

private:
    QLineEdit* field_ = nullptr;
    QCheckBox* sslBox_ = nullptr;
    QLabel* label_ = nullptr;
};

}  // namespace pelorus::ui
