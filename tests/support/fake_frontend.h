#pragma once

#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/frontend.h"

namespace pelorus::test {

// An in-memory form that records what the logic shows, for GUI-mode tests.
class FakeFrontend final : public Frontend {
public:
    bool mainWindow = true;
    std::string statusText;
    std::vector<std::string> statusHistory;
    TrayPicture trayPicture = TrayPicture::Normal;
    std::vector<TrayPicture> trayHistory;
    std::string trayTooltip;
    std::map<FormField, std::string> fields;
    bool ssl = false;
    bool timerToggle = false;
    bool timerRunning = false;
    int timerIntervalMs = 0;
    int timerStarts = 0;

    struct Message {
        std::string title, text;
        MessageIcon icon;
        MessageButtons buttons;
    };
    std::vector<Message> messages;
    MessageAnswer nextAnswer = MessageAnswer::Ok;
    // Also print each message on stderr, for tests of code that ends the process.
    bool echoMessages = false;
    bool shutDown = false;

    bool HasMainWindow() const override { return mainWindow; }
    void ShowStatusText(const std::string& text) override {
        statusText = text;
        statusHistory.push_back(text);
    }
    void ShowTrayPicture(TrayPicture picture) override {
        trayPicture = picture;
        trayHistory.push_back(picture);
    }
    void SetTrayTooltip(const std::string& text) override { trayTooltip = text; }
    std::string FieldText(FormField field) const override {
        auto it = fields.find(field);
        return it == fields.end() ? std::string() : it->second;
    }
    void SetFieldText(FormField field, const std::string& text) override { fields[field] = text; }
    bool SslChecked() const override { return ssl; }
    void SetSslChecked(bool checked) override { ssl = checked; }
    bool TimerToggleDown() const override { return timerToggle; }
    void SetTimerToggle(bool down) override { timerToggle = down; }
    void StartUpdateTimer(int intervalMs) override {
        timerRunning = true;
        timerIntervalMs = intervalMs;
        ++timerStarts;
    }
    void StopUpdateTimer() override { timerRunning = false; }
    MessageAnswer ShowMessage(const std::string& title, const std::string& text, MessageIcon icon,
                              MessageButtons buttons) override {
        messages.push_back({title, text, icon, buttons});
        if (echoMessages) {
            std::fprintf(stderr, "message [%s] icon %d: %s\n", title.c_str(),
                         static_cast<int>(icon), text.c_str());
        }
        return nextAnswer;
    }
    /// Answers of the file dialog, one per call; an empty queue is a cancel.
    std::deque<std::optional<std::string>> chosenFiles;
    std::vector<std::pair<std::string, std::string>> fileDialogs;  // title, start folder
    std::optional<std::string> ChooseFile(const std::string& title,
                                          const std::string& startFolder) override {
        fileDialogs.emplace_back(title, startFolder);
        if (chosenFiles.empty()) return std::nullopt;
        auto chosen = chosenFiles.front();
        chosenFiles.pop_front();
        return chosen;
    }
    void Shutdown() override { shutDown = true; }
};

}  // namespace pelorus::test
