#pragma once

namespace pelorus::ui {

/// Build settings (CMake cache variables); see the README for a packager's values.
extern const char* const kSupportPageUrl;
extern const char* const kDonationPageUrl;
extern const char* const kVersionFileUrl;
/// False when the packager switched the version check off.
extern const bool kVersionCheckEnabled;

}  // namespace pelorus::ui
