#pragma once

#include <QString>
#include <string>

#include "core/config.h"
#include "ui/resources.h"
#include "ui/top_window.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace pelorus::ui {

class Actions;
class Session;

/// The update-URL editor, owned by the main window: the update-URL template, the box
/// "SSL", the label that names the placeholders, under them the list of
/// providers with the address families the chosen one offers, and under those
/// an own template's reply words. It shows the session's configuration and
/// sends it the user's edits.
class UrlEditorWindow final : public TopWindow {
    Q_OBJECT

public:
    UrlEditorWindow(const Resources& resources, const Actions& actions, Session& session,
                    QWidget* owner);

    /// Lays the controls out for the current width.
    void Layout() override;

    /// Shows the configuration's template and SSL setting, and in the lists the
    /// provider and family the template belongs to; raises neither
    /// `sslClicked` nor `configEdited`.
    void ShowConfig(const Config& config);
    /// Puts what the window shows of a configuration into `config`.
    void ReadInto(Config& config) const;
    /// Makes "own template" forget the template it would bring back.
    void ForgetOwnTemplate();

signals:
    /// The user changed the template, the box or the reply words, or chose
    /// from a list.
    void configEdited();
    /// The user typed the template or chose one from a list.
    void templateEdited();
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
    /// The session's configuration with what this window shows of it.
    Config Form() const;

    Session& session_;
    QLineEdit* field_ = nullptr;
    QCheckBox* sslBox_ = nullptr;
    QLabel* label_ = nullptr;
    QComboBox* providerList_ = nullptr;
    QComboBox* familyList_ = nullptr;
    QLineEdit* goodWordsField_ = nullptr;
    QLineEdit* badWordsField_ = nullptr;
    // What "own template" brings back after a provider was chosen: the last
    // template of no provider shown or typed, with its SSL setting.
    QString ownTemplate_;
    bool ownSsl_ = false;
};

}  // namespace pelorus::ui
