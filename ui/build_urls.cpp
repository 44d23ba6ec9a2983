#include "ui/build_urls.h"

#include "ui/build_settings.h"

namespace pelorus::ui {

const char* const kSupportPageUrl = PELORUS_SUPPORT_PAGE_URL;
const char* const kDonationPageUrl = PELORUS_DONATION_PAGE_URL;
const char* const kVersionFileUrl = PELORUS_VERSION_FILE_URL;
const bool kVersionCheckEnabled = PELORUS_VERSION_CHECK != 0;

}  // namespace pelorus::ui
