#pragma once

#include <QKeySequence>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <string>

#include "ui/dispatch.h"

namespace pelorus::ui {

/// A top-level window that reports its resize and close requests to the
/// dispatcher under its number; a close request only hides it.
class NumberedWindow : public QWidget {
public:
    NumberedWindow(WindowId id, Dispatcher& dispatcher, QWidget* owner);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    Dispatcher& dispatcher_;

private:
    WindowId id_;
};

inline QString Q(const std::string& text) { return QString::fromStdString(text); }

inline QString ControlName(ControlId id) {
    return QStringLiteral("control-%1").arg(static_cast<int>(id));
}

/// Where a window of this size stands centred on the area. Wayland
/// compositors place windows themselves and ignore it.
inline QPoint CentredOn(const QRect& area, const QSize& size) {
    return area.center() - QPoint(size.width() / 2, size.height() / 2);
}

}  // namespace pelorus::ui

namespace pelorus::ui {

/// Lets a window's own shortcuts come before the editing keys of its text
/// fields: on X11 a field takes Ctrl+U to delete its whole line, which would
/// swallow the editor's key and the text with it.
class WindowKeysFirst final : public QObject {
public:
    WindowKeysFirst(QList<QKeySequence> keys, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QKeySequence> keys_;
};

}  // namespace pelorus::ui
