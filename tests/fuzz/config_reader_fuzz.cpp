// Feeds arbitrary bytes to the configuration reader and checks what it promises:
// it never fails, every value comes out as valid UTF-8 without line ends, and
// values have no blanks or tabs around them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/config_file.h"
#include "core/text.h"

namespace {

void CheckText(const std::string& value) {
    if (pelorus::SanitizeUtf8(value) != value) std::abort();
    if (value.find_first_of("\r\n") != std::string::npos) std::abort();
    if (!value.empty() && (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' ||
                           value.back() == '\t')) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const pelorus::ConfigValues values = pelorus::ParseConfigText(bytes);
    for (const auto* text :
         {&values.name, &values.host, &values.updateUrl, &values.user, &values.pass}) {
        CheckText(*text);
    }
    // What the writer produces must read back unchanged.
    const pelorus::ConfigValues again = pelorus::ParseConfigText(pelorus::FormatConfigText(values));
    if (again.name != values.name || again.host != values.host ||
        again.updateUrl != values.updateUrl || again.user != values.user ||
        again.pass != values.pass || again.ssl != values.ssl || again.timer != values.timer) {
        std::abort();
    }
    return 0;
}
