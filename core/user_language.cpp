#include "core/user_language.h"

#include <cstdlib>
#include <string_view>

namespace pelorus {

bool UserLanguageIsGerman() {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || value[0] == '\0') continue;
        // LANGUAGE lists languages by preference ("de:en"); the first counts.
        const std::string_view first =
            std::string_view(value).substr(0, std::string_view(value).find(':'));
        return first == "de" || first.starts_with("de_") || first.starts_with("de-") ||
               first.starts_with("de.") || first.starts_with("de@");
    }
    return false;
}

}  // namespace pelorus
