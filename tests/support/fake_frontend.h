#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/frontend.h"

namespace pelorus::test {

// Records what start-up, loading and the desktop steps show, for GUI-mode tests.
class FakeFrontend final : public Frontend {
public:
    bool mainWindow = true;
    std::string statusText;
    std::vector<std::string> statusHistory;
    TrayPicture trayPicture = TrayPicture::Normal;
    std::vector<TrayPicture> trayHistory;
    bool timerRunning = false;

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
    void Shutdown() override { shutDown = true; }
};

}  // namespace pelorus::test
