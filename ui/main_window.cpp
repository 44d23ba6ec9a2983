#include "ui/main_window.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

namespace pelorus::ui {
namespace {

constexpr ControlId kFormFields[] = {ControlId::NameField, ControlId::HostNameField,
                                     ControlId::UserNameField, ControlId::PasswordField};

}  // namespace

QString StatusLabel::ShownText() const {
    const int m = margin();
    return fontMetrics().elidedText(text(), Qt::ElideLeft,
                                    contentsRect().adjusted(m, m, -m, -m).width());
}

QSize StatusLabel::minimumSizeHint() const {
    // A long line must not widen the window: it is cut instead.
    return {0, QLabel::minimumSizeHint().height()};
}

void StatusLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int m = margin();
    style()->drawItemText(&painter, contentsRect().adjusted(m, m, -m, -m), alignment(), palette(),
                          isEnabled(), ShownText(), foregroundRole());
}

MainWindow::MainWindow(Dispatcher& dispatcher, const Resources& resources)
    : NumberedWindow(WindowId::Main, dispatcher, nullptr) {
    resize(345, 225);
    setMinimumSize(345, 225);
    setMaximumSize(500, 225);

    toolBar_ = new QToolBar(this);
    toolBar_->setIconSize(QSize(24, 24));
    toolBar_->setMovable(false);
    for (const ToolbarEntry& entry : kToolbar) {
        if (entry.command == Command::None) {
            toolBar_->addSeparator();
            continue;
        }
        // The tooltip is also the text a screen reader announces.
        const QString tooltip = QString::fromUtf8(entry.tooltip);
        QAction* action = toolBar_->addAction(resources.Image(entry.image), tooltip);
        action->setToolTip(tooltip);
        action->setObjectName(QStringLiteral("command-%1").arg(static_cast<int>(entry.command)));
        action->setCheckable(entry.toggle);
        const int number = static_cast<int>(entry.command);
        QObject::connect(action, &QAction::triggered, this, [this, number] {
            dispatcher_.Dispatch(WindowId::Main, EventKind::Command, number);
        });
        toolbarActions_[entry.command] = action;
    }
    toolBar_->setGeometry(0, 0, width(), toolBar_->sizeHint().height());

    const char* const fieldTooltips[] = {"Beliebiger Name für Konfiguration",
                                         "Dein DynDNS Hostname (FQDN)", nullptr, nullptr};
    for (int row = 0; row < 4; ++row) {
        auto* field = new QLineEdit(this);
        field->setObjectName(ControlName(kFormFields[row]));
        if (fieldTooltips[row] != nullptr) field->setToolTip(QString::fromUtf8(fieldTooltips[row]));
        fields_[kFormFields[row]] = field;
    }
    fields_[ControlId::PasswordField]->setEchoMode(QLineEdit::Password);
    // Only the user's own edits change the configuration (and choose a
    // provider template); text the program writes raises no such event.
    for (ControlId id : kFormFields) {
        QObject::connect(fields_[id], &QLineEdit::textEdited, this, [this, id] {
            dispatcher_.Dispatch(WindowId::Main, EventKind::FieldEdited, static_cast<int>(id));
        });
    }

    const struct {
        ControlId id;
        const char* text;
    } labelTable[] = {
        {ControlId::NameLabel, "Name"},
        {ControlId::HostNameLabel, "Hostname"},
        {ControlId::UserNameLabel, "Username"},
        {ControlId::PasswordLabel, "Password"},
    };
    const int tb = toolBar_->height();
    for (int row = 0; row < 4; ++row) {
        auto* label = new QLabel(QString::fromUtf8(labelTable[row].text), this);
        label->setObjectName(ControlName(labelTable[row].id));
        label->setGeometry(20, tb + 30 + 30 * row, 90, 20);
        // A screen reader names each field by its label.
        label->setBuddy(fields_[kFormFields[row]]);
        fields_[kFormFields[row]]->setAccessibleName(label->text());
        labels_[labelTable[row].id] = label;
    }

    frame_ = new QGroupBox(QStringLiteral("DynDNS"), this);
    frame_->setObjectName(ControlName(ControlId::DynDnsFrame));
    frame_->lower();  // created last, but drawn behind the fields it frames

    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName(ControlName(ControlId::StatusBar));
    statusBar_->setSizeGripEnabled(false);
    statusField_ = new StatusLabel(statusBar_);
    // Provider replies are shown here: never as markup.
    statusField_->setTextFormat(Qt::PlainText);
    statusBar_->addWidget(statusField_, 1);

    timer_ = new QTimer(this);
    QObject::connect(timer_, &QTimer::timeout, this, [this] {
        dispatcher_.Dispatch(WindowId::Main, EventKind::Timer,
                             static_cast<int>(Command::UpdateTimer));
    });
    Layout();
}

void MainWindow::Layout() {
    if (toolBar_ == nullptr || statusBar_ == nullptr) return;
    const int w = width();
    toolBar_->setGeometry(0, 0, w, toolBar_->sizeHint().height());
    const int tb = toolBar_->height();
    int row = 0;
    for (ControlId id : kFormFields)
        fields_[id]->setGeometry(115, tb + 25 + 30 * row++, w - 145, 25);
    frame_->setGeometry(10, tb + 5, w - 25, 150);
    const int statusHeight = statusBar_->sizeHint().height();
    statusBar_->setGeometry(0, height() - statusHeight, w, statusHeight);
}

QLineEdit* MainWindow::Field(ControlId id) const {
    const auto it = fields_.find(id);
    return it == fields_.end() ? nullptr : it->second;
}

QLabel* MainWindow::Label(ControlId id) const {
    const auto it = labels_.find(id);
    return it == labels_.end() ? nullptr : it->second;
}

QAction* MainWindow::ToolbarAction(Command command) const {
    const auto it = toolbarActions_.find(command);
    return it == toolbarActions_.end() ? nullptr : it->second;
}

}  // namespace pelorus::ui
