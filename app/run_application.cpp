#include "app/run_application.h"

#include <optional>
#include <string>
#include <vector>

#include "app/watch_mode.h"
#include "core/config_file.h"
#include "core/frontend.h"
#include "core/startup.h"
#include "core/status.h"
#include "core/text.h"
#include "update/fetch_url.h"
#include "update/ip_detection.h"
#include "update/update_cycle.h"
#include "update/update_request.h"

namespace pelorus {
namespace {

std::vector<std::string> Parameters(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// Batch mode's frontend: no windows; the network is released at the end.
class BatchMode final : public BatchFrontend {
public:
    void Shutdown() override { ShutdownNetwork(); }
};

}  // namespace

void ReportBatchRun(AppState& state, const RecordedRun& run) {
    const RunOutcome& outcome = run.outcome;
    const bool logged = run.logged;
    if (outcome.tell) TellBatchUser(state, *outcome.tell);
    const std::string logFile = outcome.paths.logFile;
    if (RunFailed(outcome.kind)) {
        TellBatchUser(state, logged ? outcome.line : NotLogged(logFile, outcome.line));
    } else if (!logged) {
        TellBatchUser(state, NotLogged(logFile, outcome.line));
    }
}

std::string UsageText() {
    return R"(Usage: pelorus [-c NAME]                    GUI mode (the default)
       pelorus -b -c NAME [-f] [-dns] [-del DAYS] [-loglevel L]
                                                batch mode: one update run
       pelorus -b -w -c NAME [-interval MIN] [...]
                                                watch mode: runs on address changes
       pelorus -h | --help | --version

Pelorus keeps a dynamic-DNS host name pointing at this machine: it finds the
public IPv4 address, compares it with the one reported last time and, when they
differ, calls the provider's update URL of the configuration NAME.cfg.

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
    AppState state;
    InitAppState(state);
    return "pelorus " + state.version + " (" + state.buildLabel + ", " + state.buildStamp + ")\n";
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
    AppState scratch;
    ParseCommandLine(scratch, Parameters(argc, argv));
    return scratch.runMode == RunMode::Batch;
}

void RunApplication(AppState& state, int argc, char** argv, const GuiMode& gui) {
    state = AppState{};
    static BatchMode batchFrontend;
    state.frontend = &batchFrontend;
    InitAppState(state);
    LocateAppDir(state);
    state.ipServices = IpServiceList();
    ParseCommandLine(state, Parameters(argc, argv));
    if (state.runMode == RunMode::Gui && gui.frontend != nullptr) state.frontend = gui.frontend;
    CheckRetentionOption(state);
    const bool networkReady = InitNetwork();
    if (state.runMode == RunMode::Batch) {
        EnsureBatchWorkDirectories(state);
        // Without a network layer the run simply finds no online address.
        if (auto loaded = LoadConfig(state, state.configPath)) {
            state.config = loaded->config;
            ApplyLoadedScheme(state.config);  // as the GUI shows and sends it
        }
        if (state.watchMode) RunWatchMode(state);
        ReportBatchRun(state, RunAndRecord(RunInputFor(state, state.forceRequested)));
        Terminate(state);
    }

    if (!networkReady) {
        Ui(state).ShowMessage("Error",
                              "Das Netzwerk kann nicht initialisiert werden, Anwendung beendet!",
                              MessageIcon::Warning, MessageButtons::Ok);
        Terminate(state);
    }
    if (gui.run != nullptr) gui.run(state);
    Terminate(state);
}

}  // namespace pelorus
