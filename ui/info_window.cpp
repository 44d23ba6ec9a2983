#include "ui/info_window.h"

#include <QAction>
#include <QEnterEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QUrl>
#include <functional>

#include "ui/actions.h"
#include "ui/build_urls.h"
#include "ui/session.h"
#include "ui/settle_frames.h"
#include "ui/translation.h"

namespace pelorus::ui {
namespace {

// A label that acts as a hyperlink: blue, black under the mouse, never
// underlined, with the hand cursor.
class HyperlinkLabel final : public QLabel {
public:
    HyperlinkLabel(const QString& text, std::function<void()> clicked, QWidget* parent)
        : QLabel(text, parent), clicked_(std::move(clicked)) {
        setTextFormat(Qt::PlainText);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        SetColour(Qt::blue);
    }

protected:
    void enterEvent(QEnterEvent* event) override {
        SetColour(Qt::black);
        QLabel::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        SetColour(Qt::blue);
        QLabel::leaveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            clicked_();
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Space) {
            clicked_();
            return;
        }
        QLabel::keyPressEvent(event);
    }

private:
    void SetColour(const QColor& colour) {
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, colour);
        setPalette(colours);
    }

    std::function<void()> clicked_;
};

// The host part of a web address, shown as a hyperlink's text.
QString HostOf(const char* url) { return QUrl(QString::fromUtf8(url)).host(); }

QString TextOf(int id, const Options& options) {
    switch (static_cast<ControlId>(id)) {
        case ControlId::InfoTitle:
            return Q("Pelorus " + options.version + "     (" + options.buildLabel + ")");
        case ControlId::InfoAbout:
            return Tr(
                QT_TRANSLATE_NOOP("Pelorus",
                                  "Pelorus ist ein Client für DynDNS Dienste.\n"
                                  "Update-URL Parameter sind für universellen Einsatz anpassbar."));
        case ControlId::InfoVariables:
            return Tr(
                QT_TRANSLATE_NOOP("Pelorus",
                                  "<H>\tHostname\n<U>\tUsername\n<P>\tPassword\n<I>\tIP Adresse\n"
                                  "<I6>\tIPv6 Adresse"));
        case ControlId::InfoTemplates:
            return Tr(QT_TRANSLATE_NOOP(
                "Pelorus",
                "Bei Eingabe des Hostnamens werden die integrierten Update-URLs durchsucht. "
                "Falls dein Anbieter nicht hinterlegt ist kannst du uns die passende URL und "
                "Parameter zukommen lassen."));
        case ControlId::InfoTips:
            return Tr(QT_TRANSLATE_NOOP(
                "Pelorus",
                "Dieses Tool kann auch im Batchmodus ohne Oberfläche (für Geplante-Taks) "
                "gestartet werden. Auf der Webseite findest du Beispiele für die Konfiguration."
                " Mehrere Hostnamen beim selben Anbieter durch Komma getrennt eintragen: jeder "
                "wird einzeln aktualisiert."
                " Um eine Standardkonfiguration zu laden, starte das Programm mit folgenden "
                "Parametern: \"pelorus -c my.cfg\"."));
        case ControlId::DonationLabel:
            return Tr(QT_TRANSLATE_NOOP("Pelorus", "Spenden"));
        case ControlId::UpdateLabel:
            return Tr(QT_TRANSLATE_NOOP("Pelorus", "Update"));
        case ControlId::SupportLink:
            return HostOf(kSupportPageUrl);
        case ControlId::DonationLink:
            return HostOf(kDonationPageUrl);
        case ControlId::UpdateLink:
            // A packager may build without the check (distributions forbid calling home).
            return kVersionCheckEnabled
                       ? Tr(QT_TRANSLATE_NOOP("Pelorus", "Aktualisierung prüfen"))
                       : Tr(QT_TRANSLATE_NOOP("Pelorus", "beim Paketbau abgeschaltet"));
        case ControlId::InformationFrame:
            return Tr(QT_TRANSLATE_NOOP("Pelorus", "Information"));
        case ControlId::LicenceFrame:
            return Tr(QT_TRANSLATE_NOOP("Pelorus", "Lizenz"));
        case ControlId::VariablesFrame:
            return Tr(QT_TRANSLATE_NOOP("Pelorus", "Variablen der Update-URL"));
        case ControlId::TemplatesFrame:
            return Tr(QT_TRANSLATE_NOOP("Pelorus", "Anbieter Vorlagen"));
        case ControlId::TipsFrame:
            return Tr(QT_TRANSLATE_NOOP("Pelorus", "Tips"));
        case ControlId::HyperlinksFrame:
            return Tr(QT_TRANSLATE_NOOP("Pelorus", "Hyperlinks"));
        default:
            return id == kNoticeLabel ? Localized(options.noticeLine)
                                      : Tr(QT_TRANSLATE_NOOP("Pelorus", "Support"));
    }
}

}  // namespace

InfoWindow::InfoWindow(const Resources& resources, const Actions& actions, Session& session,
                       const QSize& size, const QRect& centreOn)
    : TopWindow("infoWindow", nullptr), session_(session) {
    const Options& options = session_.options();
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(size);
    move(CentredOn(centreOn, size));

    bool first = true;
    for (const InfoControlEntry& entry : kInfoControls) {
        QWidget* control = nullptr;
        const QString text = TextOf(entry.id, options);
        if (entry.kind == InfoKind::Frame) {
            control = new QGroupBox(text, this);
        } else if (entry.kind == InfoKind::Link &&
                   (entry.id != static_cast<int>(ControlId::UpdateLink) || kVersionCheckEnabled)) {
            const auto link = static_cast<ControlId>(entry.id);
            control = new HyperlinkLabel(
                text, [this, link] { Follow(link); }, this);
        } else {
            auto* label = new QLabel(text, this);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(entry.height > 20 &&
                               entry.id != static_cast<int>(ControlId::InfoTitle));
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            control = label;
        }
        // The title line in the normal font, everything after it in the small one.
        control->setFont(resources.Font(first ? FontId::Normal : FontId::Small));
        first = false;
        control->setGeometry(entry.x, entry.y, entry.width, entry.height);
        if (entry.kind == InfoKind::Frame) control->lower();  // behind the texts it frames
        control->setObjectName(QString::fromLatin1(entry.name));
    }
    QObject::connect(this, &TopWindow::closeRequested, this, &InfoWindow::Close);
    QObject::connect(actions.Of(Command::CloseInformation), &QAction::triggered, this,
                     &InfoWindow::Close);
    QObject::connect(&session_, &Session::quitting, this, &InfoWindow::Close);
}

void InfoWindow::Close() {
    // Once: a second close may come while the frames settle.
    if (closing_) return;
    closing_ = true;
    SettleFrames();
    hide();
    deleteLater();
}

void InfoWindow::Follow(ControlId link) {
    switch (link) {
        case ControlId::SupportLink:
            session_.OpenLink(kSupportPageUrl);
            break;
        case ControlId::DonationLink:
            session_.OpenLink(kDonationPageUrl);
            break;
        case ControlId::UpdateLink:
            if (kVersionCheckEnabled) session_.CheckVersion(this);
            break;
        default:
            break;
    }
}

}  // namespace pelorus::ui
