#pragma once

#include <QLabel>
#include <map>

#include "ui/numbered_window.h"
#include "ui/resources.h"

class QAction;
class QGroupBox;
class QLineEdit;
class QStatusBar;
class QTimer;
class QToolBar;

namespace pelorus::ui {

/// The status bar's field. A failed run's line is wider than the window; its
/// reason stands at the end, so the text is cut on the left when it does not
/// fit. text() keeps the whole line.
class StatusLabel final : public QLabel {
public:
    using QLabel::QLabel;
    /// The text as drawn at the current width.
    QString ShownText() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// Window 0: the toolbar, the form's four fields with their labels in frame
/// 35, the status bar and the update timer.
class MainWindow final : public NumberedWindow {
public:
    MainWindow(Dispatcher& dispatcher, const Resources& resources);

    /// Lays the toolbar, fields, frame and status bar out for the current width.
    void Layout();

    QLineEdit* Field(ControlId id) const;
    QLabel* Label(ControlId id) const;
    QAction* ToolbarAction(Command command) const;
    QGroupBox* Frame() const { return frame_; }
    QToolBar* ToolBar() const { return toolBar_; }
    StatusLabel* StatusField() const { return statusField_; }
    QTimer* UpdateTimer() const { return timer_; }

private:
    QToolBar* toolBar_ = nullptr;
    std::map<Command, QAction*> toolbarActions_;
    std::map<ControlId, QLineEdit*> fields_;
    std::map<ControlId, QLabel*> labels_;
    QGroupBox* frame_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    StatusLabel* statusField_ = nullptr;
    QTimer* timer_ = nullptr;
};

}  // namespace pelorus::ui
