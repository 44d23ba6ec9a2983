/*
 * Checks how text is cut or padded for fixed columns, and what reaches the frontend when a status
 * or a failure is reported. The status tests point a fresh AppState at a FakeFrontend on the
 * stack, call the function, then read back what the fake recorded. A default AppState behaves as
 * GUI mode here, so only the batch step has to set the mode.
 */
#include <gtest/gtest.h>

#include "core/status.h"
#include "support/fake_frontend.h"

namespace pelorus {
namespace {

TEST(PadRight, CutsOrFillsToWidthInUtf16Units) {
    struct Case {
        std::string text;
        int width;
        std::string expected;
    };
    const Case cases[] = {
        {"1.2.3.4", 15, "1.2.3.4        "},
        {"abcdefghijklmnopq", 15, "abcdefghijklmno"},
        {"", 20, std::string(20, ' ')},
        {"abc", -3, ""},
        {"abc", 0, ""},
        {"Bücher", 3, "Büc"},                            // ü is one unit
        {"a\xF0\x9F\x98\x80z", 3, "a\xF0\x9F\x98\x80"},  // emoji is two units
        {"a\xF0\x9F\x98\x80z", 2, "a "},                 // never half a surrogate pair
        {"\xF0\x9F\x98\x80", 4, "\xF0\x9F\x98\x80  "},
        {"ab\xC3", 5, "ab\xEF\xBF\xBD  "},  // broken input never gives broken output
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PadRight(c.text, c.width), c.expected) << c.text << " / " << c.width;
    }
}

TEST(SetStatus, PrefixesTwoBlanksInGuiModeOnly) {
    test::FakeFrontend ui;
    AppState state;
    state.frontend = &ui;
    SetStatus(state, "home.cfg geladen");
    EXPECT_EQ(ui.statusText, "  home.cfg geladen");
    SetStatus(state, "");
    EXPECT_EQ(ui.statusText, "  ");

    // A suppressed call must leave the earlier two blanks standing; an empty text would mean that
    // something was still sent.
    state.runMode = RunMode::Batch;
    SetStatus(state, "ignored");
    EXPECT_EQ(ui.statusText, "  ");

    state.runMode = RunMode::Gui;
    ui.mainWindow = false;
    SetStatus(state, "no window yet");
    EXPECT_EQ(ui.statusText, "  ");
}

TEST(ReportFailure, GuiShowsTextAndErrorPictureThenReturns) {
    test::FakeFrontend ui;
    AppState state;
    state.frontend = &ui;
    ReportFailure(state, "Konfiguration <x.cfg> nicht vorhanden!");
    EXPECT_EQ(ui.statusText, "  Konfiguration <x.cfg> nicht vorhanden!");
    EXPECT_EQ(ui.trayPicture, TrayPicture::Error);
}

}  // namespace
}  // namespace pelorus
