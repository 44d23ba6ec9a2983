#pragma once

#include <string>

namespace pelorus {

/// Whether `text` reads as a number other than zero, or is exactly "0":
/// "," counts as ".", and "$" and "%" introduce hexadecimal and binary digits.
bool IsNumeric(const std::string& text);
/// Whether `a` sorts after `b`, comparing UTF-16 code units from the start;
/// the end of a text sorts below any character.
bool IsOrdinallyGreater(const std::string& a, const std::string& b);
/// The version file's body without line ends and surrounding blanks.
std::string CleanVersionText(const std::string& body);

enum class VersionVerdict {
    Unreachable,  // no reply from the version file's server
    Newer,        // the published build stamp sorts after this build's
    Current,      // anything else, a reply that is no number included
};

/// Fetches the version file and compares its build stamp with `buildStamp`.
VersionVerdict CheckPublishedVersion(const std::string& versionFileUrl,
                                     const std::string& buildStamp);

}  // namespace pelorus
