#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// Texts a person reads are written in German and marked with
// QT_TRANSLATE_NOOP("Pelorus", ...), so that lupdate finds them where they
// are made; the GUI translates them where it shows them. Core and batch mode
// link no Qt: the marker is then a no-op that leaves the German text.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, sourceText) sourceText
#endif

namespace pelorus {

/// `pattern` with "%1", "%2", ... replaced by the parts in order: the one
/// spelling of a text with variable parts, which the GUI can recognise in the
/// filled text and translate as a pattern.
inline std::string FillText(std::string_view pattern,
                            std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::size_t pos = 0; pos < pattern.size(); ++pos) {
        const char c = pattern[pos];
        if (c == '%' && pos + 1 < pattern.size() && pattern[pos + 1] >= '1' &&
            pattern[pos + 1] <= '9') {
            const auto index = static_cast<std::size_t>(pattern[pos + 1] - '1');
            if (index < parts.size()) out += *(parts.begin() + index);
            ++pos;
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace pelorus
