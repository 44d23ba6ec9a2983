#include "core/config_file.h"

#include <cstdio>
#include <vector>

#include "core/frontend.h"
#include "core/status.h"
#include "core/text.h"
#include "core/work_files.h"
#include "platform/platform.h"

namespace pelorus {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct KeyLine {
    std::string key;
    std::string value;
};

// The key lines a reader can see: those before the first group header.
std::vector<KeyLine> VisibleKeyLines(const std::string& text) {
    std::vector<KeyLine> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;

        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') break;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            lines.push_back({TrimBlanksAndTabs(line), {}});
        } else {
            lines.push_back({TrimBlanksAndTabs(line.substr(0, equals)),
                             TrimBlanksAndTabs(line.substr(equals + 1))});
        }
    }
    return lines;
}

const std::string* FindValue(const std::vector<KeyLine>& lines, std::string_view key) {
    for (const auto& line : lines) {
        if (EqualsIgnoreAsciiCase(line.key, key)) return &line.value;
    }
    return nullptr;
}

std::string TextValue(const std::vector<KeyLine>& lines, std::string_view key) {
    const std::string* value = FindValue(lines, key);
    return value != nullptr ? *value : std::string();
}

int IntegerValue(const std::vector<KeyLine>& lines, std::string_view key) {
    const std::string* value = FindValue(lines, key);
    return value != nullptr ? ParseLeadingInt(*value) : 0;
}

std::string FilePart(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ConfigValues ParseConfigText(std::string_view bytes) {
    std::string text;
    if (bytes.size() > 2 && StartsWith(bytes, kByteOrderMark)) {
        text = SanitizeUtf8(bytes.substr(kByteOrderMark.size()));
    } else {
        text = Latin1ToUtf8(bytes);
    }
    const auto lines = VisibleKeyLines(text);
    ConfigValues values;
    values.name = TextValue(lines, "NAME");
    values.host = TextValue(lines, "HOST");
    values.updateUrl = TextValue(lines, "UURL");
    values.user = TextValue(lines, "USER");
    values.pass = TextValue(lines, "PASS");
    values.ssl = IntegerValue(lines, "SSL");
    values.timer = IntegerValue(lines, "TIMER");
    return values;
}

std::string FormatConfigText(const ConfigValues& values) {
    std::string out(kByteOrderMark);
    out += "\r\n";
    const auto line = [&out](std::string_view key, const std::string& value) {
        out.append(key).append(" = ").append(value).append("\r\n");
    };
    line("NAME", values.name);
    line("HOST", values.host);
    line("UURL", values.updateUrl);
    line("USER", values.user);
    line("PASS", values.pass);
    line("SSL", std::to_string(values.ssl));
    line("TIMER", std::to_string(values.timer));
    return out;
}

std::string PasswordFromStored(const std::string& stored) {
    if (!platform::IsProtectedSecret(stored)) return stored;
    // A value sealed for another user or machine must never reach the
    // provider as a password: it loads as no password, and runs are refused.
    return platform::UnprotectSecret(stored).value_or(std::string());
}

void LoadConfig(AppState& state, const std::string& path) {
    if (path.empty()) {
        if (state.runMode == RunMode::Batch) {
            ReportFailure(state, "Keine Konfiguration (*.cfg) geladen!");
        }
        return;
    }
    std::string filePath = path;
    if (!EndsWith(filePath, ".cfg")) filePath += ".cfg";
    // A bare name is looked for in the current folder, and by an installed
    // program then in its data folder, where its GUI saves configurations.
    std::vector<std::string> searched = {filePath.find('/') == std::string::npos
                                             ? platform::CurrentDirectory()
                                             : filePath.substr(0, filePath.find_last_of('/'))};
    if (!platform::PathExists(filePath) && state.installed &&
        filePath.find('/') == std::string::npos && !state.appDir.empty()) {
        searched.push_back(state.appDir.substr(0, state.appDir.size() - 1));
        if (platform::PathExists(state.appDir + filePath)) filePath = state.appDir + filePath;
    }

    const bool exists = platform::PathExists(filePath);
    std::string readError;
    const auto bytes = exists ? platform::ReadWholeFile(filePath, &readError) : std::nullopt;
    if (!exists) {
        std::string folders;
        for (const std::string& folder : searched) {
            folders += (folders.empty() ? "" : ", ") + (folder.empty() ? "/" : folder);
        }
        ReportFailure(state, "Konfiguration <" + FilePart(filePath) +
                                 "> nicht vorhanden! (gesucht in " + folders + ")");
    } else if (!readError.empty()) {
        // Loading it as empty would only bring the refusal of an empty form.
        ReportFailure(state,
                      "Konfiguration <" + FilePart(filePath) + "> nicht lesbar: " + readError);
    } else {
        const ConfigValues values = bytes ? ParseConfigText(*bytes) : ConfigValues{};
        state.configName = values.name;
        state.hostName = values.host;
        state.updateUrlTemplate = values.updateUrl;
        state.userName = values.user;
        state.password = PasswordFromStored(values.pass);
        if (state.password.empty() && platform::IsProtectedSecret(values.pass)) {
            // Runs are refused without a word in batch mode; cron mails this line.
            std::fprintf(stderr,
                         "pelorus: the password stored in %s cannot be opened by this user on "
                         "this machine; save the configuration again here\n",
                         filePath.c_str());
        }
        state.sslEnabled = values.ssl;
        state.timerEnabled = values.timer;

        if (state.runMode == RunMode::Gui) {
            Frontend& ui = Ui(state);
            ui.SetSslChecked(state.sslEnabled == 1);
            ui.SetTimerToggle(state.timerEnabled == 1);
            ui.SetFieldText(FormField::Name, state.configName);
            ui.SetFieldText(FormField::HostName, state.hostName);
            ui.SetFieldText(FormField::UpdateUrl, state.updateUrlTemplate);
            ui.SetFieldText(FormField::UserName, state.userName);
            ui.SetFieldText(FormField::Password, state.password);
            if (state.hooks.applySslScheme) state.hooks.applySslScheme(state);
            SetStatus(state, FilePart(filePath) + " geladen");
            ui.ShowTrayPicture(TrayPicture::Normal);
            if (state.hooks.applyTimerState) state.hooks.applyTimerState(state);
        }
    }
    ComputeWorkPaths(state);
}

void OpenConfigDialog(AppState& state) {
    const auto chosen = Ui(state).ChooseFile("Wähle eine Konfigurationsdatei..", state.appDir);
    if (chosen) LoadConfig(state, *chosen);
}

void SaveConfig(AppState& state) {
    const Frontend& ui = Ui(state);
    const std::string name = ui.FieldText(FormField::Name);
    const std::string password = ui.FieldText(FormField::Password);

    ConfigValues values;
    values.name = name;
    values.host = ui.FieldText(FormField::HostName);
    values.updateUrl = ui.FieldText(FormField::UpdateUrl);
    values.user = ui.FieldText(FormField::UserName);
    values.ssl = ui.SslChecked() ? 1 : 0;
    values.timer = ui.TimerToggleDown() ? 1 : 0;

    bool ok = true;
    if (!password.empty()) {
        // Never fall back to the plain password: no file is better than that.
        const auto sealed = platform::ProtectSecret(password);
        ok = sealed.has_value();
        if (ok) {
            values.pass = *sealed;
        } else {
            std::fprintf(stderr,
                         "pelorus: the password cannot be protected: the key file '%s' cannot be "
                         "created, or others can read it; nothing saved\n",
                         platform::SecretKeyFile().c_str());
        }
    }
    ok = ok && platform::ReplaceFileAtomically(name + ".cfg", FormatConfigText(values));
    SetStatus(state, name + (ok ? ".cfg gespeichert" : ".cfg ist schreibgeschützt!"));
}

}  // namespace pelorus
