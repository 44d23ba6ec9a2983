#include "ui/top_window.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace pelorus::ui {

TopWindow::TopWindow(const char* objectName, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QString::fromLatin1(objectName));
    setWindowTitle(QStringLiteral("Pelorus"));
}

void TopWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void TopWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    emit closeRequested();
}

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
