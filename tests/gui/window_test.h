#pragma once

// What the window tests share: an application folder of their own, a
// stand-in for the desktop's opener, and readers of menus, lists and icons.
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QRect>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ui/tables.h"
#include "update/provider_presets.h"

namespace pelorus::test {

inline const char* const kRefusal = "  So so, einfach mal so rumdrücken gel *mhm* ;)";

inline void WriteText(const QString& path, const std::string& text) {
    std::ofstream(path.toStdString(), std::ios::binary) << text;
}

inline QString ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The menu's entries as "label" lines, "-" for a separator.
inline QStringList MenuLines(const QMenu* menu) {
    QStringList lines;
    for (const QAction* action : menu->actions()) {
        lines << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return lines;
}

// A menu's entry by its object name: the order of the entries is the menu
// test's business, not every test's.
inline QAction* Entry(const QMenu* menu, const char* name) {
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QLatin1String(name)) return action;
    }
    throw std::logic_error("no menu entry " + std::string(name));
}

inline bool SameIcon(const QIcon& a, const QIcon& b) {
    return a.pixmap(16, 16).toImage() == b.pixmap(16, 16).toImage();
}

// Chooses an entry of a closed list with the keys, as a user without a mouse
// does: each step is a choice of its own. False when the entry is not there or
// the list will not stay on it.
[[nodiscard]] inline bool Choose(QComboBox* list, const QString& text) {
    const int index = list->findText(text);
    if (index < 0) return false;
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(list, Qt::Key_Down);
    return list->currentText() == text;
}

inline QStringList Items(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    return items;
}

inline QString FamilyLabel(AddressFamilies families) {
    for (const auto& entry : ui::kFamilyLabels) {
        if (entry.families == families) return QString::fromUtf8(entry.label);
    }
    return {};
}

inline const ProviderPreset& Preset(std::string_view name) {
    for (const ProviderPreset& preset : ProviderPresets()) {
        if (preset.name == name) return preset;
    }
    throw std::logic_error("no preset " + std::string(name));
}

// Where each named direct child of a window lies, in the window's coordinates.
inline std::map<std::string, QRect> Placement(const QWidget* window) {
    std::map<std::string, QRect> placed;
    for (const QWidget* child :
         window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->objectName().isEmpty()) {
            placed[child->objectName().toStdString()] = child->geometry();
        }
    }
    return placed;
}

// How a control answers its window growing wider: it stays where it is, it
// stretches (its right margin stays), or it moves with the right edge.
enum class Anchor { Stays, Stretches, Moves };
inline bool Follows(const QRect& before, const QRect& now, int grown, Anchor anchor) {
    switch (anchor) {
        case Anchor::Stays:
            return now == before;
        case Anchor::Stretches:
            return now == before.adjusted(0, 0, grown, 0);
        case Anchor::Moves:
            return now == before.translated(grown, 0);
    }
    return false;
}

// The folder a test program works in: the application folder, with the
// desktop's opener replaced by a stand-in that writes down its argument and
// XDG_CONFIG_HOME (holding the autostart folder) inside it. A test class
// derives from it beside QObject and calls it from its own slots.
class WindowFolder {
protected:
    QTemporaryDir app_;
    QString previousDir_;
    QString config_;  // XDG_CONFIG_HOME, holding the autostart folder
    QString opened_;  // what the stand-in for xdg-open was given

    // Once per program, from initTestCase.
    bool SetUpFolder() {
        if (!app_.isValid()) return false;
        const QString bin = app_.path() + "/bin";
        QDir().mkpath(bin);
        opened_ = app_.path() + "/opened.txt";
        WriteText(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" > \"" +
                                         opened_.toStdString() + ".tmp\" && mv \"" +
                                         opened_.toStdString() + ".tmp\" \"" +
                                         opened_.toStdString() + "\"\n");
        QFile::setPermissions(bin + "/xdg-open", QFile::ReadOwner | QFile::ExeOwner);
        qputenv("PATH", (bin + ":" + qEnvironmentVariable("PATH")).toLocal8Bit());
        config_ = app_.path() + "/config";
        qputenv("XDG_CONFIG_HOME", config_.toLocal8Bit());
        return true;
    }

    // Before each test, from init: the working folders, and the application
    // folder as the current one (SaveConfig writes there).
    bool EnterFolder() {
        if (!app_.isValid()) return false;
        QDir(app_.path()).mkpath(QStringLiteral("Logs"));
        QDir(app_.path()).mkpath(QStringLiteral("IP"));
        previousDir_ = QDir::currentPath();
        QDir::setCurrent(app_.path());
        return true;
    }
    void LeaveFolder() { QDir::setCurrent(previousDir_); }

    // The autostart entry of configuration `name`, named after this program.
    QString AutostartEntry(const QString& name) const {
        return config_ + "/autostart/" + QCoreApplication::applicationName() + "_" + name +
               ".desktop";
    }
};

}  // namespace pelorus::test
