#include "ui/translation.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>
#include <optional>

namespace pelorus::ui {
namespace {

constexpr const char* kContext = "Pelorus";

// The patterns of texts made with FillText outside this module, and of those
// that update/ composes from a marked head and a variable tail. The same
// source text in one context is one message, so each is translated once.
constexpr const char* kPatterns[] = {
    QT_TRANSLATE_NOOP("Pelorus", "Konfiguration <%1> nicht vorhanden! (gesucht in %2)"),
    QT_TRANSLATE_NOOP("Pelorus", "Konfiguration <%1> nicht lesbar: %2"),
    QT_TRANSLATE_NOOP("Pelorus", "Konfiguration <%1> läuft schon aktiv !"),
    QT_TRANSLATE_NOOP("Pelorus", "%1.cfg gespeichert"),
    QT_TRANSLATE_NOOP("Pelorus", "%1.cfg ist schreibgeschützt!"),
    QT_TRANSLATE_NOOP("Pelorus", "%1  ist für andere Benutzer beschreibbar!"),
    QT_TRANSLATE_NOOP("Pelorus", "%1  ist schreibgeschützt!"),
    QT_TRANSLATE_NOOP("Pelorus",
                      "%1 ist für andere Benutzer beschreibbar, Autostart nicht aktiviert!"),
    QT_TRANSLATE_NOOP("Pelorus", "Kein Programm zum Öffnen von <%1> gefunden (xdg-open)!"),
    QT_TRANSLATE_NOOP("Pelorus",
                      "Die Datei <%1> existiert nicht! (Es wurde heute noch kein Update an den "
                      "DynDNS Server übermittelt)"),
    QT_TRANSLATE_NOOP("Pelorus", "Die Datei <%1> konnte nicht geöffnet werden (xdg-open: %2)!"),
    // update/: a held run's head and the time it is held until.
    QT_TRANSLATE_NOOP("Pelorus", "Status(Client): Anbieter bittet zu warten bis %1"),
    // update/: a dns:// template's fault, and why (the parser's English).
    QT_TRANSLATE_NOOP("Pelorus", "Status(Client): DNS-Vorlage (UURL) unbrauchbar: %1"),
    // update/: a list's run where every name is up to date, and their number.
    QT_TRANSLATE_NOOP("Pelorus", "%1 Hosts aktuell"),
    // update/: the provider a host name matched.
    QT_TRANSLATE_NOOP("Pelorus", "Anbieter-URL gefunden:  %1"),
    QT_TRANSLATE_NOOP("Pelorus", "%1 geladen"),
    QT_TRANSLATE_NOOP("Pelorus", "Pelorus %1 (%2) ist aktuell"),
    QT_TRANSLATE_NOOP("Pelorus", "Version %1 (%2) ist aktuell"),
    // update/: the proof at the name servers, and why one cannot be made.
    QT_TRANSLATE_NOOP("Pelorus", "Status(DNS): bestätigt nach %1 s"),
    QT_TRANSLATE_NOOP("Pelorus", "Name ist ein Alias (%1 bei %2)"),
    QT_TRANSLATE_NOOP("Pelorus", "keine Namensserver"),
    QT_TRANSLATE_NOOP("Pelorus", "kein Namensserver der Zone antwortet"),
    QT_TRANSLATE_NOOP("Pelorus", "kein Resolver in /etc/resolv.conf"),
    QT_TRANSLATE_NOOP("Pelorus", "Hostname ist kein Domainname"),
    QT_TRANSLATE_NOOP("Pelorus", "der Resolver antwortet nicht"),
    QT_TRANSLATE_NOOP("Pelorus", "keine Zone mit Namensservern über dem Hostnamen"),
    QT_TRANSLATE_NOOP("Pelorus", "keine Adresse zu prüfen"),
    QT_TRANSLATE_NOOP("Pelorus", "Namensserver des Anbieters antworten je nach Region verschieden"),
    // update/: what a name server answered a proof.
    QT_TRANSLATE_NOOP("Pelorus", "kein Eintrag"),
    QT_TRANSLATE_NOOP("Pelorus", "keine Antwort"),
    QT_TRANSLATE_NOOP("Pelorus", "keine Adresse"),
    QT_TRANSLATE_NOOP("Pelorus", "nicht autoritativ"),
    QT_TRANSLATE_NOOP("Pelorus", "keine DNS-Nachricht"),
    QT_TRANSLATE_NOOP("Pelorus", "Antwort auf eine andere Frage"),
    QT_TRANSLATE_NOOP("Pelorus", "Name unbekannt (NXDOMAIN)"),
};

// The heads of a proof's status whose tail is made of texts of their own: a
// reason, and a server's answer after each "; SERVER: ".
constexpr const char* kDnsPending = QT_TRANSLATE_NOOP("Pelorus", "Status(DNS): ausstehend");
constexpr const char* kDnsNotCheckable = QT_TRANSLATE_NOOP("Pelorus", "Status(DNS): nicht prüfbar");
constexpr const char* kDnsNotConfirmed =
    QT_TRANSLATE_NOOP("Pelorus", "Status(DNS): nicht bestätigt");

// The labels of a run's record whose words are German: the status bar shows
// a failed run's whole record, its values (names, addresses) as they are.
constexpr const char* kModeLabel = QT_TRANSLATE_NOOP("Pelorus", "Modus:");
constexpr const char* kLastIpLabel = QT_TRANSLATE_NOOP("Pelorus", "Letzte-IP:");

QTranslator* installed = nullptr;

bool SystemIsGerman() {
    // uiLanguages follows LANGUAGE, then LC_ALL, LC_MESSAGES and LANG; "C"
    // and "POSIX" name no language and get English.
    const QStringList languages = QLocale::system().uiLanguages();
    if (languages.isEmpty()) return false;
    const QString first = languages.front();
    return first == QLatin1String("de") || first.startsWith(QLatin1String("de-")) ||
           first.startsWith(QLatin1String("de_"));
}

// A pattern as an anchored expression, its "%N" as groups in order.
QRegularExpression PatternExpression(const QString& pattern, QList<int>* order) {
    static const QRegularExpression placeholder(QStringLiteral("%([1-9])"));
    QString expression = QStringLiteral("^");
    qsizetype pos = 0;
    for (auto it = placeholder.globalMatch(pattern); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        expression += QRegularExpression::escape(pattern.mid(pos, match.capturedStart() - pos));
        expression += QStringLiteral("(.*?)");
        order->append(match.captured(1).toInt());
        pos = match.capturedEnd();
    }
    expression += QRegularExpression::escape(pattern.mid(pos)) + QStringLiteral("$");
    return QRegularExpression(expression, QRegularExpression::DotMatchesEverythingOption);
}

QString TranslateCore(const QString& text) {
    const QByteArray source = text.toUtf8();
    const QString whole = QCoreApplication::translate(kContext, source.constData());
    if (whole != text) return whole;
    for (const char* pattern : kPatterns) {
        QList<int> order;
        const QRegularExpression expression = PatternExpression(QString::fromUtf8(pattern), &order);
        const QRegularExpressionMatch match = expression.match(text);
        if (!match.hasMatch()) continue;
        QString out = QCoreApplication::translate(kContext, pattern);
        QStringList parts(order.size());
        for (int i = 0; i < order.size(); ++i) {
            const int number = order[i];
            if (number >= 1 && number <= parts.size()) parts[number - 1] = match.captured(i + 1);
        }
        // Filled in one pass, so that a part holding "%2" stays as it is.
        QString filled;
        for (qsizetype i = 0; i < out.size(); ++i) {
            if (out[i] == u'%' && i + 1 < out.size() && out[i + 1] >= u'1' && out[i + 1] <= u'9') {
                const int number = out[i + 1].digitValue();
                if (number <= parts.size()) filled += parts[number - 1];
                ++i;
            } else {
                filled += out[i];
            }
        }
        return filled;
    }
    return text;
}

// A proof's status: its head, and the reason or each server's answer after
// it, translated each; server names and addresses stay.
QString TranslateDnsStatus(const QString& text) {
    const QString notCheckable = QString::fromUtf8(kDnsNotCheckable);
    const QString notConfirmed = QString::fromUtf8(kDnsNotConfirmed);
    if (text.startsWith(notCheckable + QStringLiteral(" (")) && text.endsWith(u')')) {
        const qsizetype from = notCheckable.size() + 2;
        return QCoreApplication::translate(kContext, kDnsNotCheckable) + QStringLiteral(" (") +
               TranslateCore(text.mid(from, text.size() - from - 1)) + QStringLiteral(")");
    }
    if (text == notConfirmed || text.startsWith(notConfirmed + QStringLiteral("; "))) {
        QString out = QCoreApplication::translate(kContext, kDnsNotConfirmed);
        const QStringList servers =
            text.mid(notConfirmed.size() + 2).split(QStringLiteral("; "), Qt::SkipEmptyParts);
        for (const QString& server : servers) {
            // "ns1.example.org (192.0.2.53): A kein Eintrag, AAAA keine Antwort";
            // an IPv6 address holds colons, but none with a blank behind.
            const qsizetype colon = server.indexOf(QStringLiteral(": "));
            out += QStringLiteral("; ");
            if (colon < 0) {
                out += server;
                continue;
            }
            out += server.left(colon + 2);
            const QStringList answers = server.mid(colon + 2).split(QStringLiteral(", "));
            for (qsizetype i = 0; i < answers.size(); ++i) {
                // Each answer is headed by the record type it is for.
                const QString& answer = answers[i];
                const qsizetype blank = answer.indexOf(u' ');
                out += (i == 0 ? QString() : QStringLiteral(", ")) +
                       (blank < 0 ? TranslateCore(answer)
                                  : answer.left(blank + 1) + TranslateCore(answer.mid(blank + 1)));
            }
        }
        return out;
    }
    if (text == QString::fromUtf8(kDnsPending)) {
        return QCoreApplication::translate(kContext, kDnsPending);
    }
    return TranslateCore(text);
}

// A status part of a run: a provider's reply behind "Status(Server): " is
// nobody's text to translate; only the client's own texts under that head are.
QString TranslateStatus(const QString& text) {
    if (text.startsWith(QLatin1String("Status(Server): "))) {
        const QByteArray source = text.toUtf8();
        return QCoreApplication::translate(kContext, source.constData());
    }
    if (text.startsWith(QLatin1String("Status(DNS): "))) return TranslateDnsStatus(text);
    return TranslateCore(text);
}

// A run's whole record ("Modus: ... | Letzte-IP: ... | Status(...): ..."):
// its German labels and its status part translated; nothing when `text` is
// no record.
std::optional<QString> TranslateRecord(const QString& text) {
    static const QRegularExpression record(QStringLiteral("^Modus: (.*? \\| )(Status\\(.*)$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = record.match(text);
    if (!match.hasMatch()) return std::nullopt;
    QString columns = match.captured(1);
    const QString lastIp = QStringLiteral("| Letzte-IP: ");
    if (const qsizetype at = columns.indexOf(lastIp); at >= 0) {
        columns.replace(at, lastIp.size(),
                        QStringLiteral("| ") + QCoreApplication::translate(kContext, kLastIpLabel) +
                            QStringLiteral(" "));
    }
    return QCoreApplication::translate(kContext, kModeLabel) + QStringLiteral(" ") + columns +
           TranslateStatus(match.captured(2));
}

}  // namespace

void InstallTranslation() {
    if (installed != nullptr || SystemIsGerman()) return;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral(":/i18n/pelorus_en.qm"))) {
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
}

bool InterfaceIsGerman() { return installed == nullptr; }

QString Tr(const char* sourceText) { return QCoreApplication::translate(kContext, sourceText); }

namespace {

QString LocalizedLine(QString text) {
    // A run's status begins with the clock time, then, for a name of a list,
    // that name; it may end with its IPv6 note.
    static const QRegularExpression clock(QStringLiteral("^(\\s*\\d\\d:\\d\\d:\\d\\d \\| )"));
    static const QRegularExpression host(QStringLiteral("^([^\\s|()]+ \\| )"));
    static const QRegularExpression ipv6Note(QStringLiteral("( \\| IPv6: [^|]*)$"));
    QString head;
    QString tail;
    if (const auto match = clock.match(text); match.hasMatch()) {
        head = match.captured(1);
        text = text.mid(match.capturedLength(1));
    }
    if (const auto match = host.match(text); match.hasMatch()) {
        head += match.captured(1);
        text = text.mid(match.capturedLength(1));
    }
    if (const auto match = ipv6Note.match(text); match.hasMatch()) {
        tail = match.captured(1);
        text.chop(match.capturedLength(1));
    }
    if (const auto record = TranslateRecord(text)) return head + *record + tail;
    return head + TranslateStatus(text) + tail;
}

}  // namespace

QString Localized(std::string_view madeText) {
    QString text = QString::fromUtf8(madeText.data(), static_cast<qsizetype>(madeText.size()));
    if (installed == nullptr) return text;
    // A list's tooltip tells each name on a line of its own.
    const QString whole = LocalizedLine(text);
    if (whole != text || !text.contains(u'\n')) return whole;
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) line = LocalizedLine(line);
    return lines.join(u'\n');
}

}  // namespace pelorus::ui
