#include "ui/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

namespace pelorus::ui {

MessageAnswer QtDialogs::Ask(const std::string& title, const std::string& text, MessageIcon icon,
                             MessageButtons buttons) {
    QMessageBox::Icon qtIcon = QMessageBox::NoIcon;
    switch (icon) {
        case MessageIcon::None:
            break;
        case MessageIcon::Information:
            qtIcon = QMessageBox::Information;
            break;
        case MessageIcon::Warning:
            qtIcon = QMessageBox::Warning;
            break;
        case MessageIcon::Error:
            qtIcon = QMessageBox::Critical;
            break;
    }
    const auto qtButtons = buttons == MessageButtons::YesNo
                               ? QMessageBox::Yes | QMessageBox::No
                               : QMessageBox::StandardButtons(QMessageBox::Ok);
    // On the heap and watched: the window that owns the box may go while it
    // waits (a tray reached over D-Bus is not blocked by a modal box).
    QPointer<QMessageBox> box =
        new QMessageBox(qtIcon, QString::fromStdString(title), QString::fromStdString(text),
                        qtButtons, QApplication::activeWindow());
    box->setTextFormat(Qt::PlainText);  // "Konfiguration <name>" is no markup
    const int result = box->exec();
    delete box.data();
    if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
    return result == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

std::optional<std::string> QtDialogs::ChooseFile(const std::string& title,
                                                 const std::string& startFolder) {
    const QString file = QFileDialog::getOpenFileName(
        QApplication::activeWindow(), QString::fromStdString(title),
        QString::fromStdString(startFolder), QStringLiteral("Config (*.cfg *.bat);;All Files (*)"));
    if (file.isEmpty()) return std::nullopt;
    return file.toStdString();
}

}  // namespace pelorus::ui
