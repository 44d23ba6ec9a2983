#pragma once

#include <atomic>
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

/// Whether `text` has the form of a build stamp: twelve or more decimal digits
/// (yyyymmddhhmm, perhaps with more after it).
bool IsBuildStamp(const std::string& text);

enum class VersionVerdict {
    Unreachable,  // no reply from the version file's server (or not over https)
    Unreadable,   // a reply, but an error status or no build stamp
    Newer,        // the published build stamp sorts after this build's
    Current,      // the published stamp does not sort after this build's
};

/// Fetches the version file over https (redirects followed, to https only)
/// and compares its build stamp with `buildStamp`. Setting `cancel` ends the
/// fetch within about a second (Unreachable); the runs' cancel does not.
VersionVerdict CheckPublishedVersion(const std::string& versionFileUrl,
                                     const std::string& buildStamp,
                                     const std::atomic<bool>* cancel = nullptr);

}  // namespace pelorus
