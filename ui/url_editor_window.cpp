#include "ui/url_editor_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

namespace pelorus::ui {

UrlEditorWindow::UrlEditorWindow(Dispatcher& dispatcher, const Resources& resources, QWidget* owner)
    : NumberedWindow(WindowId::UrlEditor, dispatcher, owner) {
    setMinimumSize(455, 65);
    setMaximumSize(800, 65);

    field_ = new QLineEdit(this);
    field_->setObjectName(ControlName(ControlId::UpdateUrlField));
    field_->setFont(resources.Font(FontId::Small));
    field_->setAccessibleName(QStringLiteral("Update-URL"));

    QObject::connect(field_, &QLineEdit::textEdited, this, [this] {
        dispatcher_.Dispatch(WindowId::UrlEditor, EventKind::FieldEdited,
                             static_cast<int>(ControlId::UpdateUrlField));
    });

    sslBox_ = new QCheckBox(QStringLiteral("SSL"), this);
    sslBox_->setObjectName(ControlName(ControlId::SslBox));
    // clicked, not toggled: the program's own setChecked raises nothing.
    QObject::connect(sslBox_, &QCheckBox::clicked, this, [this] {
        dispatcher_.Dispatch(WindowId::UrlEditor, EventKind::BoxClicked,
                             static_cast<int>(ControlId::SslBox));
    });

    label_ = new QLabel(
        QStringLiteral("Variablen: <H>ostname, <U>sername, <P>assword, <I>P, <I6> IPv6"), this);
    label_->setObjectName(ControlName(ControlId::VariablesLabel));
    label_->setTextFormat(Qt::PlainText);
    label_->setGeometry(10, 10, 480, 20);
    label_->setBuddy(field_);
    Layout();
}

void UrlEditorWindow::Layout() {
    if (sslBox_ == nullptr) return;
    const int w = width();
    sslBox_->setGeometry(w - 55, 30, 45, 25);
    field_->setGeometry(10, 30, w - 75, 25);
}

}  // namespace pelorus::ui
