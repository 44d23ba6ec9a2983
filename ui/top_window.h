#pragma once

#include <QKeySequence>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <string>

namespace pelorus::ui {

/// A top-level window of the program. It lays its controls out itself when
/// resized; a close request (close box, system menu, Alt+F4) closes nothing
/// but is handed on, for the controller to hide the window, minimise it or
/// end the program.
class TopWindow : public QWidget {
    Q_OBJECT

public:
    TopWindow(const char* objectName, QWidget* owner);

    /// Lays the controls out for the current size.
    virtual void Layout() {}

signals:
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

inline QString Q(const std::string& text) { return QString::fromStdString(text); }

/// Where a window of this size stands centred on the area. Wayland
/// compositors place windows themselves and ignore it.
inline QPoint CentredOn(const QRect& area, const QSize& size) {
    return area.center() - QPoint(size.width() / 2, size.height() / 2);
}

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
