#include "core/text.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <limits>
#include <utility>

namespace pelorus {

namespace {

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Length of the valid UTF-8 sequence at `pos`, or 0 when the bytes there are
// not one (overlong forms, surrogates and values above U+10FFFF included).
std::size_t ValidSequenceLength(std::string_view s, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (pos + length > s.size()) return 0;
    if (byte(pos + 1) < low || byte(pos + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) return 0;
    }
    return length;
}

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

std::tm LocalTime(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return local;
}

}  // namespace

std::string Latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char c : bytes) AppendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

std::string SanitizeUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t length = ValidSequenceLength(bytes, pos);
        if (length == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD for each byte that starts no valid sequence
            ++pos;
        } else {
            out.append(bytes.substr(pos, length));
            pos += length;
        }
    }
    return out;
}

std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos) {
    return pos < text.size() ? ValidSequenceLength(text, pos) : 0;
}

bool IsValidUtf8(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t length = ValidSequenceLength(bytes, pos);
        if (length == 0) return false;
        pos += length;
    }
    return true;
}

std::string TrimBlanksAndTabs(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsBlankOrTab(text[begin])) ++begin;
    while (end > begin && IsBlankOrTab(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

std::string TrimSpaces(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && text[begin] == ' ') ++begin;
    while (end > begin && text[end - 1] == ' ') --end;
    return std::string(text.substr(begin, end - begin));
}

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && AsciiLower(a) == AsciiLower(b);
}

bool ContainsIgnoreAsciiCase(std::string_view haystack, std::string_view needle) {
    return AsciiLower(haystack).find(AsciiLower(needle)) != std::string::npos;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) return text;
    std::size_t pos = text.find(from);
    if (pos == std::string::npos) return text;
    // Built anew in one pass: replacing in place moves the whole tail at every
    // hit, which costs quadratic time on a reply made of hits.
    std::string out;
    out.reserve(text.size());
    std::size_t done = 0;
    for (; pos != std::string::npos; pos = text.find(from, done)) {
        out.append(text, done, pos - done);
        out.append(to);
        done = pos + from.size();
    }
    out.append(text, done, std::string::npos);
    return out;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

namespace {

// Shared reader: blanks and tabs, sign, optional radix prefix, digits.
// `digits` counts the digits taken.
std::int64_t ParseNumber(std::string_view text, bool allowRadixPrefix,
                         std::size_t* digits = nullptr) {
    std::size_t pos = 0;
    while (pos < text.size() && IsBlankOrTab(text[pos])) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    int radix = 10;
    if (allowRadixPrefix && pos < text.size() && (text[pos] == '$' || text[pos] == '%')) {
        radix = text[pos] == '$' ? 16 : 2;
        ++pos;
    }
    // Accumulate as a negative number so that INT64_MIN stays representable.
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    bool saturated = false;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (radix == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (radix == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            break;
        }
        if (digit >= radix) break;
        if (digits != nullptr) ++*digits;
        if (saturated) continue;
        if (value < (kMin + digit) / radix) {
            saturated = true;
            value = kMin;
        } else {
            value = value * radix - digit;
        }
    }
    if (negative) return value;
    return value == kMin ? std::numeric_limits<std::int64_t>::max() : -value;
}

}  // namespace

int ParseLeadingInt(std::string_view text) {
    const std::int64_t value = ParseNumber(text, false);
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

std::int64_t ParseLeadingNumber(std::string_view text) { return ParseNumber(text, true); }

std::optional<std::int64_t> ParseRetentionDays(std::string_view text) {
    // Only plain decimal digits: "0x10" or "1e3" read as a leading number would
    // prune with a count the user never meant, down to today's log.
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlankOrTab(text[begin])) ++begin;
    while (end > begin && IsBlankOrTab(text[end - 1])) --end;
    const std::string_view digits = text.substr(begin, end - begin);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    return ParseNumber(digits, false);
}

std::string LogTimestamp() {
    const std::tm local = LocalTime(std::time(nullptr));
    char buffer[64];
    return std::string(buffer, std::strftime(buffer, sizeof buffer, "%Y.%m.%d %H:%M:%S", &local));
}

std::string DateStamp() {
    const std::tm local = LocalTime(std::time(nullptr));
    char buffer[32];
    return std::string(buffer, std::strftime(buffer, sizeof buffer, "%Y%m%d", &local));
}

std::string HourMinute(std::int64_t epochSeconds) {
    const std::tm local = LocalTime(static_cast<std::time_t>(epochSeconds));
    char buffer[16];
    return std::string(buffer, std::strftime(buffer, sizeof buffer, "%H:%M", &local));
}

std::string HourMinuteOrDate(std::int64_t epochSeconds, std::int64_t now) {
    const std::tm local = LocalTime(static_cast<std::time_t>(epochSeconds));
    const std::tm today = LocalTime(static_cast<std::time_t>(now));
    const bool sameDay = local.tm_year == today.tm_year && local.tm_yday == today.tm_yday;
    char buffer[32];
    return std::string(
        buffer, std::strftime(buffer, sizeof buffer, sameDay ? "%H:%M" : "%d.%m.%Y %H:%M", &local));
}

std::string ClockTime(int minutesAhead) {
    const std::tm local =
        LocalTime(std::time(nullptr) + static_cast<std::time_t>(minutesAhead) * 60);
    char buffer[32];
    return std::string(buffer, std::strftime(buffer, sizeof buffer, "%H:%M:%S", &local));
}

// A pasted host name brings blanks (or a no-break space) along; they would
// reach the provider and the last-IP file's name.
std::string TrimHostName(std::string_view host) {
    constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        const std::size_t begin = host.find_first_not_of(" \t\r\n\v\f");
        host = begin == std::string_view::npos ? std::string_view() : host.substr(begin);
        host = host.substr(0, host.find_last_not_of(" \t\r\n\v\f") + 1);
        if (StartsWith(host, kNoBreakSpace)) {
            host.remove_prefix(kNoBreakSpace.size());
            trimmed = true;
        }
        if (EndsWith(host, kNoBreakSpace)) {
            host.remove_suffix(kNoBreakSpace.size());
            trimmed = true;
        }
    }
    return std::string(host);
}

std::vector<std::string> HostNames(std::string_view field) {
    std::vector<std::string> names;
    for (std::size_t start = 0; start <= field.size();) {
        std::size_t end = field.find(',', start);
        if (end == std::string_view::npos) end = field.size();
        std::string name = TrimHostName(field.substr(start, end - start));
        // A name twice is one update, not two of the same.
        const bool known = std::any_of(names.begin(), names.end(), [&name](const std::string& n) {
            return EqualsIgnoreAsciiCase(n, name);
        });
        if (!name.empty() && !known) names.push_back(std::move(name));
        start = end + 1;
    }
    return names;
}

}  // namespace pelorus
