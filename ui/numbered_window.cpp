#include "ui/numbered_window.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace pelorus::ui {

NumberedWindow::NumberedWindow(WindowId id, Dispatcher& dispatcher, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      dispatcher_(dispatcher),
      id_(id) {
    setObjectName(QStringLiteral("window-%1").arg(static_cast<int>(id)));
    setWindowTitle(QStringLiteral("Pelorus"));
}

void NumberedWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    dispatcher_.Dispatch(id_, EventKind::Resize, 0);
}

void NumberedWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    dispatcher_.Dispatch(id_, EventKind::CloseRequest, 0);
}

}  // namespace pelorus::ui

namespace pelorus::ui {

WindowKeysFirst::WindowKeysFirst(QList<QKeySequence> keys, QObject* parent)
    : QObject(parent), keys_(std::move(keys)) {}

bool WindowKeysFirst::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (keys_.contains(QKeySequence(key->keyCombination()))) {
            event->ignore();  // not the field's: the shortcut map gets it
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace pelorus::ui
