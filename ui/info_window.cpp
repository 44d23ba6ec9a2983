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
            return QStringLiteral(
                "Pelorus ist ein Client für DynDNS Dienste.\n"
                "Update-URL Parameter sind für universellen Einsatz anpassbar.");
        case ControlId::InfoVariables:
            return QStringLiteral(
                "<H>\tHostname\n<U>\tUsername\n<P>\tPassword\n<I>\tIP Adresse\n"
                "<I6>\tIPv6 Adresse");
        case ControlId::InfoTemplates:
            return QStringLiteral(
                "Bei Eingabe des Hostnamens werden die integrierten Update-URLs durchsucht. "
                "Falls dein Anbieter nicht hinterlegt ist kannst du uns die passende URL und "
                "Parameter zukommen lassen.");
        case ControlId::InfoTips:
            return QStringLiteral(
                "Dieses Tool kann auch im Batchmodus ohne Oberfläche (für Geplante-Taks) "
                "gestartet werden. Auf der Webseite findest du Beispiele für die Konfiguration."
                " Um eine Standardkonfiguration zu laden, starte das Programm mit folgenden "
                "Parametern: \"pelorus -c my.cfg\".");
        case ControlId::DonationLabel:
            return QStringLiteral("Spenden");
        case ControlId::UpdateLabel:
            return QStringLiteral("Update");
        case ControlId::SupportLink:
            return HostOf(kSupportPageUrl);
        case ControlId::DonationLink:
            return HostOf(kDonationPageUrl);
        case ControlId::UpdateLink:
            // A packager may build without the check (distributions forbid calling home).
            return kVersionCheckEnabled ? QStringLiteral("Aktualisierung prüfen")
                                        : QStringLiteral("beim Paketbau abgeschaltet");
        case ControlId::InformationFrame:
            return QStringLiteral("Information");
        case ControlId::LicenceFrame:
            return QStringLiteral("Lizenz");
        case ControlId::VariablesFrame:
            return QStringLiteral("Variablen der Update-URL");
        case ControlId::TemplatesFrame:
            return QStringLiteral("Anbieter Vorlagen");
        case ControlId::TipsFrame:
            return QStringLiteral("Tips");
        case ControlId::HyperlinksFrame:
            return QStringLiteral("Hyperlinks");
        default:
            return id == kNoticeLabel ? Q(options.noticeLine) : QStringLiteral("Support");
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
