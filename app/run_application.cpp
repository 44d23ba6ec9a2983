#include "app/run_application.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/watch_mode.h"
#include "core/config_file.h"
#include "core/startup.h"
#include "core/status.h"
#include "core/text.h"
#include "core/user_language.h"
#include "update/dns_check.h"
#include "update/fetch_url.h"
#include "update/ip_detection.h"
#include "update/update_cycle.h"
#include "update/update_request.h"

namespace pelorus {
namespace {

std::vector<std::string> Parameters(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace

namespace {

void ReportBatchHost(const Options& options, const RunOutcome& outcome, bool logged) {
    if (const auto note = BatchNote(outcome)) TellBatchUser(options, *note);
    const std::string logFile = outcome.paths.logFile;
    if (RunFailed(outcome.kind)) {
        TellBatchUser(options, logged ? outcome.line : NotLogged(logFile, outcome.line));
    } else if (!logged) {
        TellBatchUser(options, NotLogged(logFile, outcome.line));
    }
}

}  // namespace

void ReportBatchRun(const Options& options, const RecordedRun& run) {
    if (run.outcome.hosts.empty()) {
        ReportBatchHost(options, run.outcome, run.logged);
        return;
    }
    // Each name of a list tells its own failure, in the list's order.
    for (std::size_t i = 0; i < run.outcome.hosts.size(); ++i) {
        ReportBatchHost(options, run.outcome.hosts[i],
                        i < run.hostsLogged.size() ? run.hostsLogged[i] : true);
    }
}

// --help in the user's language; the batch executable has no Qt, so the
// command line keeps its own two texts.
std::string UsageText() {
    if (UserLanguageIsGerman()) {
        return R"(Aufruf: pelorus [-c NAME]                   GUI-Modus (Standard)
        pelorus -b -c NAME [-f] [-dns] [-del TAGE] [-loglevel L]
                                                Batchmodus: ein Update-Lauf
        pelorus -b -w -c NAME [-interval MIN] [...]
                                                Wachmodus: Läufe bei Adresswechseln
        pelorus -h | --help | --version

Pelorus hält einen DynDNS Hostnamen auf diesen Rechner gerichtet: es ermittelt
die öffentliche IPv4 Adresse, vergleicht sie mit der zuletzt gemeldeten und
ruft, wenn sie sich unterscheiden, die Update-URL des Anbieters aus der
Konfiguration NAME.cfg auf.

Statt einer Update-URL kann UURL einen eigenen Namensserver nennen:
dns://SERVER[:PORT]/ZONE?a=<I>&aaaa=<I6>&ttl=60&alg=hmac-sha256 schickt ihm ein
mit TSIG signiertes Update nach RFC 2136 (USER: Name des Schlüssels, PASS: sein
Geheimnis in Base64). Nach jedem angenommenen Update fragt Pelorus die
Namensserver der Zone direkt, ob sie die neue Adresse liefern, und loggt
Status(DNS): mit "bestätigt nach N s", "ausstehend", "nicht bestätigt" oder
"nicht prüfbar" und dem Grund; der Batchmodus fragt höchstens 3 s lang, jeder
weitere Lauf ohne Adresswechsel noch einmal, bis die Adresse bestätigt ist
("nicht bestätigt" nach 15 Minuten).

Parameter (Groß-/Kleinschreibung egal; andere Wörter werden übergangen):
  -b            Batchmodus: ein Lauf ohne Fenster, für cron oder einen systemd
                Timer; endet mit Status 1, wenn eine Zeile auf stderr stand
                (der Lauf schlug fehl), sonst mit 0
  -c NAME       die Konfiguration NAME oder NAME.cfg; ein installiertes Programm
                sucht einen bloßen Namen im aktuellen Ordner, dann in seinem
                Datenordner
  -f            Batchmodus: Force-Update (die zuletzt gemeldete Adresse vergessen)
  -w            Batchmodus: bleiben, und laufen beim Start, einige Sekunden nach
                jeder Änderung der Adressen dieses Rechners und alle 10 Minuten;
                endet mit Status 0 bei SIGTERM oder SIGINT
  -interval MIN mit -w: die Minuten zwischen Läufen ohne Änderung (1-1440)
  -dns          die letzte Adresse per NS-Lookup des Hostnamens ermitteln
  -del TAGE     nach dem Lauf die Logs dieser Konfiguration löschen, die älter als
                TAGE Tage sind (eine ganze Zahl aus Dezimalziffern, 0 oder mehr)
  -loglevel L   1 (Standard): Läufe mit unveränderter Adresse werden nicht
                geloggt; jeder andere Wert loggt auch sie
  -h, --help    dieser Text
  --version     Version und Build

Dateien: ein installiertes Programm hält seine Konfigurationen, Logs/NAME_yyyymmdd.txt
und IP/HOST_ip in ~/.local/share/pelorus/; eine portable Kopie hält sie neben
ihrem Programm. Der Systemdienst pelorus@NAME.timer führt /etc/pelorus/NAME.cfg
aus und hält seine Logs in /var/lib/pelorus/.

Mehr, mit den Meldungen: man pelorus
)";
    }
    return R"(Usage: pelorus [-c NAME]                    GUI mode (the default)
       pelorus -b -c NAME [-f] [-dns] [-del DAYS] [-loglevel L]
                                                batch mode: one update run
       pelorus -b -w -c NAME [-interval MIN] [...]
                                                watch mode: runs on address changes
       pelorus -h | --help | --version

Pelorus keeps a dynamic-DNS host name pointing at this machine: it finds the
public IPv4 address, compares it with the one reported last time and, when they
differ, calls the provider's update URL of the configuration NAME.cfg.

Instead of an update URL, UURL can name a name server of one's own:
dns://SERVER[:PORT]/ZONE?a=<I>&aaaa=<I6>&ttl=60&alg=hmac-sha256 sends it an
update by RFC 2136 signed with TSIG (USER: the key's name, PASS: its secret in
base64). After every accepted update Pelorus asks the zone's name servers
directly whether they answer the new address, and logs Status(DNS): with
"bestätigt nach N s" (confirmed), "ausstehend" (pending), "nicht bestätigt"
(not confirmed) or "nicht prüfbar" and a reason (not checkable); batch mode
asks for at most 3 s, each later run without an address change once more,
until the address is confirmed ("nicht bestätigt" after 15 minutes).

Options (matched case-insensitively; other words are ignored):
  -b            batch mode: one run without any window, for cron or a systemd
                timer; ends with status 1 when it printed a line on stderr
                (the run failed), else 0
  -c NAME       the configuration NAME or NAME.cfg; an installed program looks
                for a bare name in the current folder, then in its data folder
  -f            batch mode: forced update (forget the last reported address)
  -w            batch mode: stay, and run at start, a few seconds after each
                change of this machine's addresses and every 10 minutes; ends
                with status 0 on SIGTERM or SIGINT
  -interval MIN with -w: the minutes between runs without a change (1-1440)
  -dns          take the last address from a name lookup of the host name
  -del DAYS     after the run, delete this configuration's logs older than
                DAYS days (a whole number in decimal digits, 0 or more)
  -loglevel L   1 (default): runs that found the address unchanged are not
                logged; any other value logs them too
  -h, --help    this text
  --version     the version and build stamp

Files: an installed program keeps its configurations, Logs/NAME_yyyymmdd.txt
and IP/HOST_ip in ~/.local/share/pelorus/; a portable copy keeps them beside
its executable. The system service pelorus@NAME.timer runs /etc/pelorus/NAME.cfg
and keeps its logs in /var/lib/pelorus/.

More, the messages included: man pelorus
)";
}

std::string VersionText() {
    Options options;
    InitOptions(options);
    return "pelorus " + options.version + " (" + options.buildLabel + ", " + options.buildStamp +
           ")\n";
}

std::optional<std::string> HelpOrVersionText(int argc, char** argv) {
    // Asked for before anything else: they start no mode, and need no display.
    for (const std::string& word : Parameters(argc, argv)) {
        const std::string lower = AsciiLower(word);
        if (lower == "-h" || lower == "--help") return UsageText();
        if (lower == "--version") return VersionText();
    }
    return std::nullopt;
}

bool IsBatchRun(int argc, char** argv) {
    Options scratch;
    ParseCommandLine(scratch, Parameters(argc, argv));
    return scratch.runMode == RunMode::Batch;
}

namespace {

int EndBatchRun(const Options& options) {
    ShutdownNetwork();
    std::fflush(nullptr);
    return ExitStatus(options);
}

int RunBatch(const Options& options) {
    EnsureBatchWorkDirectories(options);
    // Without a network layer the run simply finds no online address.
    const ConfigLoad load = LoadConfig(options, options.configPath);
    if (!load.loaded) {
        ReportBatchFailure(options, Config{}, load.failure);
        return EndBatchRun(options);
    }
    Config config = load.loaded->config;
    ApplyLoadedScheme(config);  // as the GUI shows and sends it
    if (options.watchMode) return RunWatchMode(options, config);
    const RecordedRun run =
        RunAndRecord(RunInputFor(options, config, RunMemory{}, options.forceRequested));
    ReportBatchRun(options, run);
    // A few seconds for a new proof, then what it has; the next run asks once
    // more, one round. A list's names side by side, so that the run takes
    // those seconds once.
    const std::atomic<bool> never{false};
    const std::vector<ProofJob> jobs = ProofJobsOf(run.outcome);
    std::vector<std::future<ProofReport>> proofs;
    for (const ProofJob& job : jobs) {
        proofs.push_back(std::async(std::launch::async, [&job, &never] {
            const std::chrono::milliseconds budget =
                job.continued ? std::chrono::milliseconds(0) : kBatchProofWait;
            return MakeProof(job, budget, never);
        }));
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const ProofJob& job = jobs[i];
        const ProofReport report = proofs[i].get();
        // Its failure, as a refused update's record, is cron's to mail, once.
        if (!report.showNotice) continue;
        const std::string record = job.recordHead + report.status + report.ipv6Note;
        TellBatchUser(options, report.logged ? record : NotLogged(job.logFile, record));
    }
    return EndBatchRun(options);
}

}  // namespace

int RunApplication(int argc, char** argv, const GuiMode& gui) {
    Options built;
    InitOptions(built);
    LocateAppDir(built);
    built.ipServices = IpServiceList();
    ParseCommandLine(built, Parameters(argc, argv));
    const Options options = std::move(built);
    CheckRetentionOption(options);
    const bool networkReady = InitNetwork();
    if (options.runMode == RunMode::Batch) return RunBatch(options);
    // No GUI to run: nothing runs either, as batch mode is not what was asked for.
    if (!gui.run) return EndBatchRun(options);
    return gui.run(options, networkReady);
}

}  // namespace pelorus
