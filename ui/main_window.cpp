#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include "ui/actions.h"
#include "ui/session.h"
#include "ui/settle_frames.h"
#include "ui/translation.h"

namespace pelorus::ui {
namespace {

// The form's fields from top to bottom, with their labels.
struct FormRow {
    std::string Config::*field;
    const char* fieldName;
    const char* label;
    const char* labelName;
    const char* tooltip;
};
constexpr FormRow kFormRows[] = {
    {&Config::name, "nameField", QT_TRANSLATE_NOOP("Pelorus", "Name"), "nameLabel",
     QT_TRANSLATE_NOOP("Pelorus", "Beliebiger Name für Konfiguration")},
    {&Config::host, "hostNameField", QT_TRANSLATE_NOOP("Pelorus", "Hostname"), "hostNameLabel",
     QT_TRANSLATE_NOOP("Pelorus", "Dein DynDNS Hostname (FQDN)")},
    {&Config::user, "userNameField", QT_TRANSLATE_NOOP("Pelorus", "Username"), "userNameLabel",
     nullptr},
    {&Config::password, "passwordField", QT_TRANSLATE_NOOP("Pelorus", "Password"), "passwordLabel",
     nullptr},
};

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

MainWindow::MainWindow(const Actions& actions, Session& session)
    : TopWindow("mainWindow", nullptr), session_(session) {
    resize(345, 225);
    setMinimumSize(345, 225);
    setMaximumSize(500, 225);

    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("toolBar"));
    toolBar_->setIconSize(QSize(24, 24));
    toolBar_->setMovable(false);
    for (const ToolbarEntry& entry : kToolbar) {
        if (entry.command == Command::None) {
            toolBar_->addSeparator();
        } else {
            toolBar_->addAction(actions.Of(entry.command));
        }
    }
    toolBar_->setGeometry(0, 0, width(), toolBar_->sizeHint().height());
    timerToggle_ = actions.Of(Command::TimerToggle);
    QObject::connect(timerToggle_, &QAction::triggered, this, &MainWindow::configEdited);

    for (const FormRow& row : kFormRows) {
        auto* field = new QLineEdit(this);
        field->setObjectName(QString::fromLatin1(row.fieldName));
        if (row.tooltip != nullptr) field->setToolTip(Tr(row.tooltip));
        // Only the user's own edits count; text the program writes into a
        // field raises nothing.
        QObject::connect(field, &QLineEdit::textEdited, this, &MainWindow::configEdited);
        fields_.emplace_back(row.field, field);
    }
    Field(&Config::password)->setEchoMode(QLineEdit::Password);
    QObject::connect(Field(&Config::host), &QLineEdit::textEdited, this,
                     &MainWindow::hostNameEdited);

    const int tb = toolBar_->height();
    int y = tb + 30;
    for (const FormRow& row : kFormRows) {
        auto* label = new QLabel(Tr(row.label), this);
        label->setObjectName(QString::fromLatin1(row.labelName));
        label->setGeometry(20, y, 90, 20);
        y += 30;
        // A screen reader names each field by its label.
        label->setBuddy(Field(row.field));
        Field(row.field)->setAccessibleName(label->text());
    }

    frame_ = new QGroupBox(QStringLiteral("DynDNS"), this);
    frame_->setObjectName(QStringLiteral("dynDnsFrame"));
    frame_->lower();  // created last, but drawn behind the fields it frames

    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("statusBar"));
    statusBar_->setSizeGripEnabled(false);
    statusField_ = new StatusLabel(statusBar_);
    statusField_->setObjectName(QStringLiteral("statusField"));
    // Provider replies are shown here: never as markup.
    statusField_->setTextFormat(Qt::PlainText);
    statusBar_->addWidget(statusField_, 1);
    Layout();

    // The user's edits go to the session as the form shows them.
    const auto form = [this] {
        Config config = session_.config();
        ReadInto(config);
        return config;
    };
    QObject::connect(this, &MainWindow::configEdited, this,
                     [this, form] { session_.Edit(form()); });
    QObject::connect(this, &MainWindow::hostNameEdited, this,
                     [this, form] { session_.EditHostName(form()); });
    QObject::connect(this, &TopWindow::closeRequested, this, [this] { Dismiss(true); });
    QObject::connect(actions.Of(Command::HideMainWindow), &QAction::triggered, this,
                     [this] { Dismiss(false); });
    QObject::connect(&session_, &Session::configChanged, this, &MainWindow::ShowConfig);
    QObject::connect(&session_, &Session::statusChanged, this,
                     [this](const QString& text) { ShowStatus(text.toStdString()); });
    QObject::connect(&session_, &Session::mainWindowWanted, this, &MainWindow::ShowFront);
    QObject::connect(&session_, &Session::quitting, this, [this] {
        SettleFrames();
        hide();
    });
}

void MainWindow::Dismiss(bool closeBox) {
    // Looked at now: a tray may have come since the start.
    if (!session_.TrayAvailable()) {
        if (closeBox) {
            session_.Quit();  // nothing could bring a hidden window back
        } else {
            showMinimized();
        }
        return;
    }
    SettleFrames();
    hide();
}

void MainWindow::ShowFront() {
    // While a message box or the file dialog waits, the tray waits too.
    if (QApplication::activeModalWidget() != nullptr) return;
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MainWindow::Layout() {
    if (toolBar_ == nullptr || statusBar_ == nullptr) return;
    const int w = width();
    toolBar_->setGeometry(0, 0, w, toolBar_->sizeHint().height());
    const int tb = toolBar_->height();
    int y = tb + 25;
    for (const FormRow& row : kFormRows) {
        Field(row.field)->setGeometry(115, y, w - 145, 25);
        y += 30;
    }
    frame_->setGeometry(10, tb + 5, w - 25, 150);
    const int statusHeight = statusBar_->sizeHint().height();
    statusBar_->setGeometry(0, height() - statusHeight, w, statusHeight);
}

QLineEdit* MainWindow::Field(std::string Config::*field) const {
    for (const auto& [shown, edit] : fields_) {
        if (shown == field) return edit;
    }
    return nullptr;
}

void MainWindow::ShowConfig(const Config& config) {
    for (const auto& [field, edit] : fields_) {
        // Only what differs: setText would move the cursor of a field being edited.
        const QString text = Q(config.*field);
        if (edit->text() != text) edit->setText(text);
    }
    timerToggle_->setChecked(config.timer);
}

void MainWindow::ReadInto(Config& config) const {
    for (const auto& [field, edit] : fields_) config.*field = edit->text().toStdString();
    config.timer = timerToggle_->isChecked();
}

void MainWindow::ShowStatus(const std::string& text) {
    statusField_->setText(Q(text));
    // What a narrow window cuts off stays readable here.
    statusField_->setToolTip(Q(text).trimmed());
}

}  // namespace pelorus::ui
