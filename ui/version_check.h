#pragma once

#include <string>

#include "core/app_state.h"

namespace pelorus::ui {

/// Build settings (CMake cache variables); see the README for a packager's values.
extern const char* const kSupportPageUrl;
extern const char* const kDonationPageUrl;
extern const char* const kVersionFileUrl;
/// False when the packager switched the version check off.
extern const bool kVersionCheckEnabled;

/// Whether `text` reads as a number other than zero, or is exactly "0":
/// "," counts as ".", and "$" and "%" introduce hexadecimal and binary digits.
bool IsNumeric(const std::string& text);
/// Whether `a` sorts after `b`, comparing UTF-16 code units from the start;
/// the end of a text sorts below any character.
bool IsOrdinallyGreater(const std::string& a, const std::string& b);
/// The version file's body without line ends and surrounding blanks.
std::string CleanVersionText(const std::string& body);

/// Fetches the version file and tells whether a newer build is published;
/// offers the download page when one is.
void CheckForNewVersion(AppState& state);

}  // namespace pelorus::ui
