#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/app_state.h"

namespace pelorus {

// The settings of a configuration file, as text before interpretation.
struct ConfigValues {
    std::string name;
    std::string host;
    std::string updateUrl;
    std::string user;
    std::string pass;  // as stored: plain or protected
    int ssl = 0;
    int timer = 0;
    int notices = 1;     // a file from before the key knows no other choice
    std::string good{};  // an own template's reply words; empty: the general rule
    std::string bad{};
};

/// Parses the bytes of a configuration file (byte order mark or ISO 8859-1,
/// comments, group headers, first key wins). Never fails.
ConfigValues ParseConfigText(std::string_view bytes);

/// The bytes SaveConfig writes for these values (PASS already in stored form).
std::string FormatConfigText(const ConfigValues& values);

/// The password a stored "PASS" value stands for: a plain value is the
/// password itself, a protected one is opened; one that cannot be opened
/// gives the empty password.
std::string PasswordFromStored(const std::string& stored);

/// A configuration as read from its file, and the file's name.
struct LoadedConfig {
    Config config;
    std::string fileName;
};

/// The file LoadConfig reads for `path`: ".cfg" added when missing; for an
/// installed program, a bare name that is not in the current folder is taken
/// from its data folder when it is there.
std::string ConfigFilePath(const Options& options, const std::string& path);

/// What LoadConfig came to: the configuration, or the text that says why
/// there is none.
struct [[nodiscard]] ConfigLoad {
    std::optional<LoadedConfig> loaded;
    std::string failure;
};

/// The configuration `path` names (".cfg" added when missing), or why there
/// is none: no path, no such file, or one that cannot be read.
ConfigLoad LoadConfig(const Options& options, const std::string& path);
/// Writes `config` to its name + ".cfg", the password sealed; the status
/// text that says whether it was saved.
[[nodiscard]] std::string SaveConfig(const Config& config);

}  // namespace pelorus
