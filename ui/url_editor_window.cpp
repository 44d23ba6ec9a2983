#include "ui/url_editor_window.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "ui/actions.h"
#include "ui/session.h"
#include "ui/settle_frames.h"
#include "ui/tables.h"
#include "ui/translation.h"
#include "update/dns_update.h"
#include "update/provider_presets.h"
#include "update/update_request.h"

namespace pelorus::ui {
namespace {

constexpr const char* kVariables =
    QT_TRANSLATE_NOOP("Pelorus", "Variablen: <H>ostname, <U>sername, <P>assword, <I>P, <I6> IPv6");
// A dns:// template has no host or key in it: the message names the host, and
// the key is USER and PASS.
constexpr const char* kDnsVariables =
    QT_TRANSLATE_NOOP("Pelorus", "SERVER, ZONE eintragen; USER: TSIG-Schlüssel, PASS: Geheimnis");
constexpr const char* kDnsTip =
    QT_TRANSLATE_NOOP("Pelorus",
                      "Update nach RFC 2136, mit TSIG signiert: SERVER[:PORT] ist der "
                      "Namensserver der Zone, ZONE die Zone, in der der Hostname liegt. "
                      "USER ist der Name des TSIG-Schlüssels, PASS sein Geheimnis (Base64). "
                      "ttl in Sekunden; alg: hmac-sha256, hmac-sha512 oder hmac-sha1.");

QString FamilyLabel(AddressFamilies families) {
    for (const FamilyEntry& entry : kFamilyLabels) {
        if (entry.families == families) return Tr(entry.label);
    }
    return {};
}

}  // namespace

UrlEditorWindow::UrlEditorWindow(const Resources& resources, const Actions& actions,
                                 Session& session, QWidget* owner)
    : TopWindow("urlEditorWindow", owner), session_(session) {
    setMinimumSize(kEditorMinWidth, kEditorHeight);
    setMaximumSize(kEditorMaxWidth, kEditorHeight);

    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("updateUrlField"));
    field_->setFont(resources.Font(FontId::Small));
    field_->setAccessibleName(Tr(QT_TRANSLATE_NOOP("Pelorus", "Update-URL")));
    QObject::connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // The box follows the scheme typed or pasted, so that saving never
        // writes an https template with SSL off; the text stays as typed.
        if (const std::optional<bool> ssl = SslOfScheme(text.toStdString())) {
            sslBox_->setChecked(*ssl);
        }
        ShowPresetOf(text);
        emit templateEdited();
        emit configEdited();
    });

    sslBox_ = new QCheckBox(QStringLiteral("SSL"), this);
    sslBox_->setObjectName(QStringLiteral("sslBox"));
    // clicked, not toggled: the program's own setChecked raises nothing.
    QObject::connect(sslBox_, &QCheckBox::clicked, this, [this] {
        emit sslClicked();
        emit configEdited();
    });

    label_ = new QLabel(Tr(kVariables), this);
    label_->setObjectName(QStringLiteral("variablesLabel"));
    label_->setTextFormat(Qt::PlainText);
    label_->setBuddy(field_);

    auto* providerLabel = new QLabel(Tr(kProviderLabel), this);
    providerLabel->setObjectName(QStringLiteral("providerLabel"));
    providerList_ = new QComboBox(this);
    providerList_->setObjectName(QStringLiteral("providerList"));
    providerList_->setAccessibleName(Tr(QT_TRANSLATE_NOOP("Pelorus", "Anbieter")));
    providerLabel->setBuddy(providerList_);
    providerList_->addItem(Tr(kOwnTemplate));
    for (const ProviderPreset& preset : ProviderPresets()) {
        providerList_->addItem(QString::fromUtf8(preset.name.data(), preset.name.size()));
    }
    // activated, not currentIndexChanged: only the user's choice is an edit.
    QObject::connect(providerList_, &QComboBox::activated, this, &UrlEditorWindow::ProviderChosen);

    familyList_ = new QComboBox(this);
    familyList_->setObjectName(QStringLiteral("familyList"));
    familyList_->setAccessibleName(Tr(QT_TRANSLATE_NOOP("Pelorus", "Adressen")));
    familyList_->setEnabled(false);
    QObject::connect(familyList_, &QComboBox::activated, this, &UrlEditorWindow::FamilyChosen);
    providerList_->view()->installEventFilter(this);
    familyList_->view()->installEventFilter(this);

    const auto wordsRow = [this](const char* labelName, const char* labelText,
                                 const char* fieldName, const char* tip, const char* key) {
        auto* label = new QLabel(Tr(labelText), this);
        label->setObjectName(QLatin1String(labelName));
        auto* field = new QLineEdit(this);
        field->setObjectName(QLatin1String(fieldName));
        field->setToolTip(Tr(tip));
        field->setAccessibleName(Tr(labelText).chopped(1) + " (" + QLatin1String(key) + ")");
        label->setBuddy(field);
        QObject::connect(field, &QLineEdit::textEdited, this, [this] { emit configEdited(); });
        return field;
    };
    goodWordsField_ =
        wordsRow("goodWordsLabel", kGoodWordsLabel, "goodWordsField", kGoodWordsTip, "GOOD");
    badWordsField_ =
        wordsRow("badWordsLabel", kBadWordsLabel, "badWordsField", kBadWordsTip, "BAD");
    Layout();

    QObject::connect(this, &UrlEditorWindow::configEdited, this, [this] { session_.Edit(Form()); });
    QObject::connect(this, &UrlEditorWindow::templateEdited, this,
                     [this] { session_.EditTemplate(Form()); });
    QObject::connect(this, &UrlEditorWindow::sslClicked, this,
                     [this] { session_.ClickSsl(Form()); });
    QObject::connect(this, &TopWindow::closeRequested, this, [this] {
        SettleFrames();
        hide();
    });
    QObject::connect(actions.Of(Command::HideUrlEditor), &QAction::triggered, this, &QWidget::hide);
    QObject::connect(actions.Of(Command::EditUpdateUrl), &QAction::triggered, this, [this] {
        show();
        raise();
        activateWindow();
    });
    QObject::connect(&session_, &Session::configChanged, this, &UrlEditorWindow::ShowConfig);
    QObject::connect(&session_, &Session::configLoaded, this, &UrlEditorWindow::ForgetOwnTemplate);
    QObject::connect(&session_, &Session::quitting, this, [this] {
        if (!isVisible()) return;
        SettleFrames();
        hide();
    });
}

Config UrlEditorWindow::Form() const {
    Config config = session_.config();
    ReadInto(config);
    return config;
}

bool UrlEditorWindow::eventFilter(QObject* watched, QEvent* event) {
    // An open list takes Esc to close itself: the window's own Esc would hide
    // the editor with it.
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
        event->accept();
        return true;
    }
    return TopWindow::eventFilter(watched, event);
}

void UrlEditorWindow::Layout() {
    const int w = width();
    for (const EditorControlEntry& entry : kEditorControls) {
        auto* control = findChild<QWidget*>(QLatin1String(entry.name), Qt::FindDirectChildrenOnly);
        if (control == nullptr) continue;  // not made yet
        const int x = entry.x < 0 ? w + entry.x : entry.x;
        const int width = entry.width <= 0 ? w + entry.width : entry.width;
        control->setGeometry(x, entry.y, width, entry.height);
    }
}

void UrlEditorWindow::ShowConfig(const Config& config) {
    if (field_->text() != Q(config.updateUrl)) field_->setText(Q(config.updateUrl));
    sslBox_->setChecked(config.ssl);
    // Set only when different: setText would move the cursor of a field being typed in.
    if (goodWordsField_->text() != Q(config.goodWords))
        goodWordsField_->setText(Q(config.goodWords));
    if (badWordsField_->text() != Q(config.badWords)) badWordsField_->setText(Q(config.badWords));
    ShowPresetOf(field_->text());
}

void UrlEditorWindow::ReadInto(Config& config) const {
    config.updateUrl = field_->text().toStdString();
    config.ssl = sslBox_->isChecked();
    config.goodWords = goodWordsField_->text().toStdString();
    config.badWords = badWordsField_->text().toStdString();
}

void UrlEditorWindow::ForgetOwnTemplate() {
    ownTemplate_.clear();
    ownSsl_ = false;
}

void UrlEditorWindow::ShowPresetOf(const QString& urlTemplate) {
    const std::string text = urlTemplate.toStdString();
    const ProviderPreset* preset = PresetForUpdateUrl(text);
    const bool dns = IsDnsTemplate(text);
    label_->setText(Tr(dns ? kDnsVariables : kVariables));
    field_->setToolTip(dns ? Tr(kDnsTip) : QString());
    familyList_->clear();
    familyList_->setEnabled(preset != nullptr);
    // A preset's own words decide its replies; the fields are for an own template.
    goodWordsField_->setEnabled(preset == nullptr);
    badWordsField_->setEnabled(preset == nullptr);
    if (preset == nullptr) {
        // What the program fills in itself, and an empty field, are no one's own.
        if (!urlTemplate.isEmpty() && !IsOfferedTemplate(text)) {
            ownTemplate_ = urlTemplate;
            ownSsl_ = sslBox_->isChecked();
        }
        providerList_->setCurrentIndex(0);
        return;
    }
    providerList_->setCurrentIndex(static_cast<int>(preset - ProviderPresets().data()) + 1);
    const AddressFamilies shown = FamiliesOfTemplate(text);
    int current = -1;
    for (AddressFamilies families : FamiliesOf(*preset)) {
        if (families == shown) current = familyList_->count();
        familyList_->addItem(FamilyLabel(families), static_cast<int>(families));
    }
    // A template edited to a family the provider does not offer selects none.
    familyList_->setCurrentIndex(current);
}

void UrlEditorWindow::ProviderChosen(int index) {
    Config config;
    if (index <= 0) {
        if (ownTemplate_.isEmpty()) {
            // An empty template is of no use; the neutral one is a start.
            config.updateUrl = DefaultUpdateTemplate;
        } else {
            config.updateUrl = ownTemplate_.toStdString();
            config.ssl = ownSsl_;
        }
        Edit(config);
        return;
    }
    const ProviderPreset& preset = ProviderPresets().at(static_cast<std::size_t>(index - 1));
    const std::vector<AddressFamilies> offered = FamiliesOf(preset);
    if (offered.empty()) return;
    // The family the template publishes now, where the provider offers it.
    AddressFamilies families = FamiliesOfTemplate(field_->text().toStdString());
    if (std::find(offered.begin(), offered.end(), families) == offered.end()) {
        families = offered.front();
    }
    ApplyPreset(config, preset, families);
    Edit(config);
}

void UrlEditorWindow::FamilyChosen(int index) {
    const int provider = providerList_->currentIndex();
    if (provider <= 0 || index < 0) return;
    Config config;
    ApplyPreset(config, ProviderPresets().at(static_cast<std::size_t>(provider - 1)),
                static_cast<AddressFamilies>(familyList_->itemData(index).toInt()));
    Edit(config);
}

void UrlEditorWindow::Edit(const Config& config) {
    field_->setText(Q(config.updateUrl));
    sslBox_->setChecked(config.ssl);
    ShowPresetOf(field_->text());
    emit templateEdited();
    emit configEdited();
}

}  // namespace pelorus::ui
