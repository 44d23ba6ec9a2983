#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/app_state.h"

namespace pelorus {

/// Reads the parameters (argv[1..]) into the option fields.
void ParseCommandLine(Options& options, const std::vector<std::string>& parameters);

/// Says on stderr when "-del" was given a value that is no whole number of
/// days in decimal digits (empty, negative, "0x10", "1e3"): such a run deletes
/// no log. Batch mode says it through TellBatchUser, so the run ends with status 1.
void CheckRetentionOption(const Options& options);

/// Start-up steps 3 and 4: the executable's folder, or the current directory
/// when the executable sits in the temporary folder itself.
std::string DetermineAppDir(const std::string& executablePath, const std::string& tempFolder,
                            const std::string& currentDirectory);

/// Sets appDir: DetermineAppDir's folder when the user may write there (a
/// portable copy), else the user's data folder for the program, created here
/// (an installed program, `installed` set).
void LocateAppDir(Options& options);

/// Creates "Logs" and "IP" in appDir. Nothing when the program can work there,
/// else the message that says why not: GUI mode shows it and ends.
[[nodiscard]] std::optional<std::string> EnsureWorkDirectories(const Options& options);

/// Batch mode's counterpart: creates "Logs" and "IP" too, so that a server
/// where the GUI never ran still logs and remembers its address; a folder
/// that cannot be made is told on stderr and the run goes on.
void EnsureBatchWorkDirectories(const Options& options);

/// What the claim of the configuration `path` (as given with "-c") is held
/// by: the file it loads, whichever path leads there; "" (no claim) for no path.
std::string InstanceClaimKey(const Options& options, const std::string& path);
/// Claims the configuration `path` for this process. Nothing when it is this
/// process's now, else the message that another holds it: GUI mode shows it
/// and ends.
[[nodiscard]] std::optional<std::string> EnsureSingleInstance(const Options& options,
                                                              const std::string& path);

/// The status the process ends with: 1 for a batch run that told the user of
/// trouble on stderr, else 0 (the window shows GUI mode's failures).
int ExitStatus(const Options& options);

}  // namespace pelorus
