#include "update/version_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/text.h"
#include "update/fetch_url.h"

namespace pelorus {

namespace {

// The leading decimal number of `text` (blanks, a sign, digits with a point
// and an exponent); 0 without one. Hexadecimal or "inf" forms are not numbers here.
double LeadingDecimal(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                               text[i] == '\r' || text[i] == '\v' || text[i] == '\f')) {
        ++i;
    }
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i - from;
    };
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return 0;
    std::size_t end = i;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() > 0) end = i;
    }
    return std::strtod(text.substr(start, end - start).c_str(), nullptr);
}

std::vector<char16_t> Utf16Units(const std::string& text) {
    std::vector<char16_t> units;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t length = Utf8SequenceLength(text, pos);
        if (length == 0) {
            units.push_back(0xFFFD);
            ++pos;
            continue;
        }
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[pos + k]); };
        char32_t code =
            length == 1   ? byte(0)
            : length == 2 ? ((byte(0) & 0x1Fu) << 6) | (byte(1) & 0x3Fu)
            : length == 3 ? ((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu)
                          : ((byte(0) & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) |
                                ((byte(2) & 0x3Fu) << 6) | (byte(3) & 0x3Fu);
        if (code >= 0x10000) {
            code -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(code));
        }
        pos += length;
    }
    return units;
}

}  // namespace

bool IsNumeric(const std::string& text) {
    const std::string copy = ReplaceAll(text, ",", ".");
    const std::string lower = AsciiLower(copy);
    double value = 0;
    if (lower == "+infinity") {
        value = HUGE_VAL;
    } else if (lower == "-infinity") {
        value = -HUGE_VAL;
    } else if (lower == "nan") {
        value = NAN;
    } else {
        value = LeadingDecimal(copy);
    }
    if (std::fabs(value) > 0) return true;  // false for not-a-number
    const std::int64_t whole = ParseLeadingNumber(copy);
    if (whole != 0) return true;
    return copy == "0";
}

bool IsOrdinallyGreater(const std::string& a, const std::string& b) {
    const auto left = Utf16Units(a);
    const auto right = Utf16Units(b);
    return std::lexicographical_compare(right.begin(), right.end(), left.begin(), left.end());
}

std::string CleanVersionText(const std::string& body) {
    std::string text = ReplaceAll(ReplaceAll(body, "\n", ""), "\r", "");
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool IsBuildStamp(const std::string& text) {
    return text.size() >= 12 && text.find_first_not_of("0123456789") == std::string::npos;
}

VersionVerdict CheckPublishedVersion(const std::string& versionFileUrl,
                                     const std::string& buildStamp,
                                     const std::atomic<bool>* cancel) {
    // A flag of its own: ending a run must not end the check.
    const std::atomic<bool> never{false};
    // Over https alone, redirects included: on plain http a captive portal
    // or anyone on the way could announce a "new version" and its page.
    const auto reply = FetchAnswer(versionFileUrl, kBrowserUserAgent, true, true,
                                   cancel != nullptr ? cancel : &never);
    if (!reply) return VersionVerdict::Unreachable;
    // An error page, a portal's login page or an address is no version: it
    // must not say "current" any more than "newer".
    const std::string published = CleanVersionText(reply->body);
    if (reply->httpStatus < 200 || reply->httpStatus > 299 || !IsBuildStamp(published)) {
        return VersionVerdict::Unreadable;
    }
    return IsOrdinallyGreater(published, buildStamp) ? VersionVerdict::Newer
                                                     : VersionVerdict::Current;
}

}  // namespace pelorus
