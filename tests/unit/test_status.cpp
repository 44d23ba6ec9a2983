#include <gtest/gtest.h>

#include "core/status.h"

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

}  // namespace
}  // namespace pelorus
