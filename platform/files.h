#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Files and folders by path.
namespace pelorus::platform {

/// Replaces `path`'s content with `data` through a temporary file and a
/// rename, so the old file survives any failure. Keeps the old file's mode;
/// refuses a read-only file, as opening it for writing would.
bool ReplaceFileAtomically(const std::string& path, const std::string& data);
/// The same for a file others may read (a new one gets mode 0644, not 0600).
bool ReplaceFileAtomicallyShared(const std::string& path, const std::string& data);

/// Reads a whole regular file; nothing when it cannot be opened or read, or
/// is something else (a folder, a pipe). Why it could not be opened or read
/// goes to `error` (when given); it stays empty for something else.
std::optional<std::string> ReadWholeFile(const std::string& path, std::string* error = nullptr);

bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);
/// Read-only means the owner's write permission is clear.
bool IsReadOnly(const std::string& path);
bool DeleteFile(const std::string& path);

struct DirectoryEntry {
    std::string name;
    bool isDirectory = false;
    std::int64_t lastWriteTime = 0;  // seconds since the epoch
};
std::vector<DirectoryEntry> ListDirectory(const std::string& directory);

/// "*" and "?" wildcards, letter case not counting for any letter (Unicode
/// case folding); every other character literal.
bool WildcardMatch(const std::string& pattern, const std::string& name);

}  // namespace pelorus::platform
