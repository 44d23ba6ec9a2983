#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorus {

// Texts are UTF-8 in memory; these helpers decode, trim, compare and format them.

/// ISO 8859-1 bytes to UTF-8.
std::string Latin1ToUtf8(std::string_view bytes);
/// Replaces every invalid UTF-8 sequence with U+FFFD, so the result is valid UTF-8.
std::string SanitizeUtf8(std::string_view bytes);
/// Length in bytes of the valid UTF-8 sequence at `pos`, or 0 when the bytes
/// there are not one (overlong forms and surrogates included).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos);
/// Whether every byte of `bytes` belongs to a valid UTF-8 sequence.
bool IsValidUtf8(std::string_view bytes);

std::string TrimBlanksAndTabs(std::string_view text);
std::string TrimSpaces(std::string_view text);
std::string AsciiLower(std::string_view text);
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);
bool ContainsIgnoreAsciiCase(std::string_view haystack, std::string_view needle);
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);
bool StartsWith(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);

/// Decimal integer as the configuration reader takes it: leading blanks and
/// tabs skipped, optional sign, digits up to the first other character; no
/// digits gives 0. Saturates at the int32 range.
int ParseLeadingInt(std::string_view text);

/// A leading whole number: like ParseLeadingInt, but "$" after
/// the sign reads hexadecimal and "%" binary digits. Saturates at int64.
std::int64_t ParseLeadingNumber(std::string_view text);

/// The days of the retention option: a whole number in decimal digits (blanks
/// and tabs around it allowed), saturating at int64; nothing for any other
/// value, which must delete no log.
std::optional<std::int64_t> ParseRetentionDays(std::string_view text);

/// A host name as typed or pasted, without the blanks (and no-break spaces)
/// around it, which are not part of it.
std::string TrimHostName(std::string_view host);
/// The names of a HOST field: a list split at its commas, each name trimmed
/// as TrimHostName does, empty ones and repeated ones (in any case) left out.
std::vector<std::string> HostNames(std::string_view field);

/// Local time now as "yyyy.mm.dd hh:mm:ss".
std::string LogTimestamp();
/// Local date now as "yyyymmdd".
std::string DateStamp();
/// Local time of `epochSeconds` as "hh:mm".
std::string HourMinute(std::int64_t epochSeconds);
/// "hh:mm" when `epochSeconds` falls on the local date of `now`, else
/// "dd.mm.yyyy hh:mm".
std::string HourMinuteOrDate(std::int64_t epochSeconds, std::int64_t now);
/// Local time now plus `minutes` as "hh:mm:ss".
std::string ClockTime(int minutesAhead = 0);

}  // namespace pelorus
