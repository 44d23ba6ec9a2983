#include "core/status.h"

#include <atomic>
#include <cstdio>

#include "core/text.h"
#include "core/work_files.h"

namespace pelorus {

namespace {

// Set by the one place that writes a batch run's lines on stderr, so that the
// exit status and the output a scheduler mails can never disagree. Watch
// mode tells a failed proof from the proofs' thread.
std::atomic<bool> troubleTold{false};

}  // namespace

// The record a batch run could not write, for stderr: nothing may be lost
// without a word.
std::string NotLogged(const std::string& logFile, const std::string& text) {
    return text + " [not logged: cannot write " + logFile + "]";
}

void ReportBatchFailure(const Options& options, const Config& config, const std::string& text) {
    // Without a configuration name there is no log to write to; stderr is then
    // the only trace a mistyped crontab line leaves.
    const WorkPaths paths = WorkPathsFor(options.appDir, config);
    const bool logged = !config.name.empty() && AppendLogLine(paths.logFile, text);
    TellBatchUser(options, logged || config.name.empty() ? text : NotLogged(paths.logFile, text));
    // A run that keeps failing must not let its logs pile up.
    if (!config.name.empty()) PruneConfigLogs(options.logRetentionDays, paths, config.name);
}

void TellBatchUser(const Options& options, const std::string& text) {
    if (options.runMode != RunMode::Batch) return;
    const std::string line = "pelorus: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    troubleTold = true;
}

bool BatchTroubleTold() { return troubleTold; }

std::string PadRight(const std::string& text, int width) {
    if (width < 0) width = 0;
    const auto limit = static_cast<std::size_t>(width);
    std::string out;
    std::size_t units = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t length = Utf8SequenceLength(text, pos);
        const std::size_t cost = length == 4 ? 2 : 1;  // UTF-16 code units
        if (units + cost > limit) break;
        if (length == 0) {
            out += "\xEF\xBF\xBD";  // a stray byte becomes U+FFFD, never broken UTF-8
            ++pos;
        } else {
            out.append(text, pos, length);
            pos += length;
        }
        units += cost;
    }
    // A character that does not fit whole is left out; blanks fill the width.
    out.append(limit - units, ' ');
    return out;
}

}  // namespace pelorus
