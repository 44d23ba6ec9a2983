#pragma once

#include <QString>
#include <optional>
#include <string>

#include "core/config.h"
#include "ui/resources.h"
#include "ui/top_window.h"
#include "update/update_request.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace pelorus::ui {

/// The update-URL editor, owned by the main window: the update-URL template, the box
/// "SSL", the label that names the placeholders, under them the list of
/// providers with the address families the chosen one offers, and under those
/// an own template's reply words.
class UrlEditorWindow final : public TopWindow {
    Q_OBJECT

public:
    UrlEditorWindow(const Resources& resources, QWidget* owner);

    /// Lays the controls out for the current width.
    void Layout() override;

    /// Shows the configuration's template and SSL setting, and in the lists the
    /// provider and family the template belongs to; raises neither
    /// `sslClicked` nor `configEdited`.
    void ShowConfig(const Config& config);
    /// Puts what the window shows of a configuration into `config`.
    void ReadInto(Config& config) const;
    /// The last template of no provider shown or typed, with its SSL setting;
    /// none when there was none since the start or the last ForgetOwnTemplate.
    std::optional<OwnTemplate> OwnTemplateShown() const;
    void ForgetOwnTemplate();

signals:
    /// The user changed the template or the box, or chose from a list.
    void configEdited();
    /// The user clicked the box, by mouse or keyboard.
    void sslClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Selects the provider whose update host the template has, and its
    /// family, or "own template" with no family, remembering such a template.
    void ShowPresetOf(const QString& urlTemplate);
    void ProviderChosen(int index);
    void FamilyChosen(int index);
    /// Puts `config`'s template and SSL setting in as the user's own edit.
    void Edit(const Config& config);

    QLineEdit* field_ = nullptr;
    QCheckBox* sslBox_ = nullptr;
    QLabel* label_ = nullptr;
    QComboBox* providerList_ = nullptr;
    QComboBox* familyList_ = nullptr;
    QLineEdit* goodWordsField_ = nullptr;
    QLineEdit* badWordsField_ = nullptr;
    // What "own template" and a host name of no provider bring back: the last
    // template of no provider shown or typed, with its SSL setting.
    QString ownTemplate_;
    bool ownSsl_ = false;
};

}  // namespace pelorus::ui
