#pragma once

#include <QString>
#include <string_view>

#include "core/marked_text.h"

namespace pelorus::ui {

/// Chooses the interface's language once, before the first window: German
/// (the texts as written) under a German locale, else English from the
/// translation built into the module. Qt's own texts stay as Qt ships them.
void InstallTranslation();
/// Whether the interface speaks German (no translation installed).
bool InterfaceIsGerman();

/// A text of the GUI module, marked with QT_TRANSLATE_NOOP("Pelorus", ...).
QString Tr(const char* sourceText);

/// A text made outside the GUI module (a status text, a reason, a command's
/// reply), in the interface's language. Texts with variable parts are
/// recognised by their marked pattern and translated as such; a leading clock
/// time, a trailing IPv6 note and anything unknown (a provider's reply) stay
/// as they are.
QString Localized(std::string_view madeText);

}  // namespace pelorus::ui
