#pragma once

#include <QLabel>
#include <string>
#include <utility>
#include <vector>

#include "core/config.h"
#include "ui/top_window.h"

class QAction;
class QGroupBox;
class QLineEdit;
class QStatusBar;
class QToolBar;

namespace pelorus::ui {

class Actions;
class Session;

/// The status bar's field. A failed run's line is wider than the window; its
/// reason stands at the end, so the text is cut on the left when it does not
/// fit. text() keeps the whole line.
class StatusLabel final : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;
    /// The text as drawn at the current width.
    QString ShownText() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// The main window: the toolbar, the form's four fields with their labels in the
/// frame "DynDNS", and the status bar. It shows the session's configuration and
/// status and sends it the user's edits.
class MainWindow final : public TopWindow {
    Q_OBJECT

public:
    MainWindow(const Actions& actions, Session& session);

    /// Lays the toolbar, fields, frame and status bar out for the current width.
    void Layout() override;

    /// Shows the configuration's name, host, user, password and timer; raises
    /// no `configEdited`.
    void ShowConfig(const Config& config);
    /// Puts what the form shows of a configuration into `config`.
    void ReadInto(Config& config) const;
    /// Shows `text` in the status bar, the whole line also as its tooltip.
    void ShowStatus(const std::string& text);
    /// Brings the window to the front, unless a modal box waits.
    void ShowFront();

signals:
    /// The user changed the form: typed in a field or switched the timer.
    void configEdited();
    /// The user typed in the host-name field.
    void hostNameEdited();

private:
    QLineEdit* Field(std::string Config::*field) const;
    /// A close request (`closeBox`), or Esc: hides the window. One that no
    /// tray could bring back is minimised instead, or, asked by its close
    /// box, ends the program.
    void Dismiss(bool closeBox);

    Session& session_;
    QToolBar* toolBar_ = nullptr;
    std::vector<std::pair<std::string Config::*, QLineEdit*>> fields_;  // top to bottom
    QAction* timerToggle_ = nullptr;
    QGroupBox* frame_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    StatusLabel* statusField_ = nullptr;
};

}  // namespace pelorus::ui
