#include "core/config_file.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "core/marked_text.h"
#include "core/text.h"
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

int IntegerValue(const std::vector<KeyLine>& lines, std::string_view key, int missing = 0) {
    const std::string* value = FindValue(lines, key);
    return value != nullptr ? ParseLeadingInt(*value) : missing;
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
    } else if (IsValidUtf8(bytes)) {
        // What editors on Linux write: UTF-8 without a byte order mark. A
        // Latin-1 text with letters beyond ASCII is hardly ever valid UTF-8.
        text = std::string(bytes);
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
    values.notices = IntegerValue(lines, "NOTICES", 1);
    values.good = TextValue(lines, "GOOD");
    values.bad = TextValue(lines, "BAD");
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
    // Last, so that the seven keys before it stand as older readers expect.
    line("NOTICES", std::to_string(values.notices));
    // Only when set: a file without them keeps the general rule, and readers
    // that do not know the keys pass over them.
    if (!values.good.empty()) line("GOOD", values.good);
    if (!values.bad.empty()) line("BAD", values.bad);
    return out;
}

std::string PasswordFromStored(const std::string& stored) {
    if (!platform::IsProtectedSecret(stored)) return stored;
    // A value sealed for another user or machine must never reach the
    // provider as a password: it loads as no password, and runs are refused.
    return platform::UnprotectSecret(stored).value_or(std::string());
}

namespace {

// A bare name is looked for in the current folder, and by an installed
// program then in its data folder, where its GUI saves configurations.
bool SearchesDataFolder(const Options& options, const std::string& filePath) {
    return !platform::PathExists(filePath) && options.installed &&
           filePath.find('/') == std::string::npos && !options.appDir.empty();
}

}  // namespace

std::string ConfigFilePath(const Options& options, const std::string& path) {
    std::string filePath = path;
    if (!EndsWith(filePath, ".cfg")) filePath += ".cfg";
    if (SearchesDataFolder(options, filePath) && platform::PathExists(options.appDir + filePath)) {
        return options.appDir + filePath;
    }
    return filePath;
}

ConfigLoad LoadConfig(const Options& options, const std::string& path) {
    if (path.empty())
        return {std::nullopt, QT_TRANSLATE_NOOP("Pelorus", "Keine Konfiguration (*.cfg) geladen!")};
    std::string filePath = path;
    if (!EndsWith(filePath, ".cfg")) filePath += ".cfg";
    std::vector<std::string> searched = {filePath.find('/') == std::string::npos
                                             ? platform::CurrentDirectory()
                                             : filePath.substr(0, filePath.find_last_of('/'))};
    if (SearchesDataFolder(options, filePath)) {
        searched.push_back(options.appDir.substr(0, options.appDir.size() - 1));
    }
    filePath = ConfigFilePath(options, path);

    const bool exists = platform::PathExists(filePath);
    std::string readError;
    auto bytes = exists ? platform::ReadWholeFile(filePath, &readError) : std::nullopt;
    if (!exists) {
        std::string folders;
        for (const std::string& folder : searched) {
            folders += (folders.empty() ? "" : ", ") + (folder.empty() ? "/" : folder);
        }
        return {std::nullopt,
                FillText(QT_TRANSLATE_NOOP("Pelorus",
                                           "Konfiguration <%1> nicht vorhanden! (gesucht in %2)"),
                         {FilePart(filePath), folders})};
    }
    if (!readError.empty()) {
        // Loading it as empty would only bring the refusal of an empty form.
        return {std::nullopt,
                FillText(QT_TRANSLATE_NOOP("Pelorus", "Konfiguration <%1> nicht lesbar: %2"),
                         {FilePart(filePath), readError})};
    }
    ConfigValues values = bytes ? ParseConfigText(*bytes) : ConfigValues{};
    LoadedConfig loaded;
    loaded.fileName = FilePart(filePath);
    Config& config = loaded.config;
    config.name = values.name;
    config.host = values.host;
    config.updateUrl = values.updateUrl;
    config.user = values.user;
    config.password = PasswordFromStored(values.pass);
    if (config.password.empty() && platform::IsProtectedSecret(values.pass)) {
        // Runs are refused without a word in batch mode; cron mails this line.
        std::fprintf(stderr,
                     "pelorus: the password stored in %s cannot be opened by this user on "
                     "this machine; save the configuration again here\n",
                     filePath.c_str());
    }
    config.ssl = values.ssl == 1;
    config.timer = values.timer == 1;
    config.notices = values.notices != 0;
    config.goodWords = values.good;
    config.badWords = values.bad;
    // A hand-written file holds the password in plain text.
    if (bytes) platform::WipeText(*bytes);
    platform::WipeText(values.pass);
    if (!config.password.empty()) platform::KeepOutOfCoreDumps();
    return {std::move(loaded), {}};
}

std::string SaveConfig(const Config& config) {
    ConfigValues values;
    values.name = config.name;
    values.host = config.host;
    values.updateUrl = config.updateUrl;
    values.user = config.user;
    values.ssl = config.ssl ? 1 : 0;
    values.timer = config.timer ? 1 : 0;
    values.notices = config.notices ? 1 : 0;
    values.good = config.goodWords;
    values.bad = config.badWords;

    bool ok = true;
    if (!config.password.empty()) {
        // Never fall back to the plain password: no file is better than that.
        const auto sealed = platform::ProtectSecret(config.password);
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
    ok = ok && platform::ReplaceFileAtomically(config.name + ".cfg", FormatConfigText(values));
    return FillText(ok ? QT_TRANSLATE_NOOP("Pelorus", "%1.cfg gespeichert")
                       : QT_TRANSLATE_NOOP("Pelorus", "%1.cfg ist schreibgeschützt!"),
                    {config.name});
}

}  // namespace pelorus
