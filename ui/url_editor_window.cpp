#include "ui/url_editor_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

namespace pelorus::ui {

UrlEditorWindow::UrlEditorWindow(const Resources& resources, QWidget* owner)
    : TopWindow("urlEditorWindow", owner) {
    setMinimumSize(455, 65);
    setMaximumSize(800, 65);

    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("updateUrlField"));
    field_->setFont(resources.Font(FontId::Small));
    field_->setAccessibleName(QStringLiteral("Update-URL"));
    QObject::connect(field_, &QLineEdit::textEdited, this, &UrlEditorWindow::configEdited);

    sslBox_ = new QCheckBox(QStringLiteral("SSL"), this);
    sslBox_->setObjectName(QStringLiteral("sslBox"));
    // clicked, not toggled: the program's own setChecked raises nothing.
    QObject::connect(sslBox_, &QCheckBox::clicked, this, [this] {
        emit sslClicked();
        emit configEdited();
    });

    label_ = new QLabel(
        QStringLiteral("Variablen: <H>ostname, <U>sername, <P>assword, <I>P, <I6> IPv6"), this);
    label_->setObjectName(QStringLiteral("variablesLabel"));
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

void UrlEditorWindow::ShowConfig(const Config& config) {
    if (field_->text() != Q(config.updateUrl)) field_->setText(Q(config.updateUrl));
    sslBox_->setChecked(config.ssl);
}

void UrlEditorWindow::ReadInto(Config& config) const {
    config.updateUrl = field_->text().toStdString();
    config.ssl = sslBox_->isChecked();
}

}  // namespace pelorus::ui
