#pragma once

namespace pelorus {

/// Whether the user's language is German, read as Qt reads it for the
/// windows: the first of LANGUAGE, LC_ALL, LC_MESSAGES and LANG that is set.
/// The command line's own texts (--help, the option errors) follow it; "C",
/// "POSIX" and every other language get English.
bool UserLanguageIsGerman();

}  // namespace pelorus
