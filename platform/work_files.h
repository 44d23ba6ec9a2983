#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace pelorus::platform {

/// Working files live only in a folder that is this user's own: it belongs
/// to this user (or root), no one else may write it, and every folder above it
/// is fit as IsUnsharedFolder says. Their files are
/// opened relative to that folder and never through a link; a new file only
/// its owner may read.
bool IsPrivateFolder(const std::string& folder);
/// Creates one such folder (mode 0700), or checks the one there; on failure
/// `error` (when given) says why.
bool CreatePrivateFolder(const std::string& folder, std::string* error = nullptr);
/// Whether `folder` is fit to hold a user's working files at all: it and every
/// folder above it belong to root or this user, no one else may write it,
/// and a folder above it that others may write has the sticky bit.
bool IsUnsharedFolder(const std::string& folder);

/// Appends the text `makeRecord` returns to the working file `path` under an
/// exclusive lock, creating the file. The record is made once the lock is
/// held. Waits at most `maxWaitMs` for a lock another process holds. A
/// read-only file is left alone, also for root.
bool AppendWorkFile(const std::string& path, const std::function<std::string()>& makeRecord,
                    int maxWaitMs);
/// Overwrites the working file `path` (created when missing) with `data` in
/// place, so the file keeps its owner and mode and its folder need not be
/// writable. Refuses a read-only file, as opening it for writing would.
bool WriteWorkFile(const std::string& path, const std::string& data);
/// At most `maxBytes` of the working file `path`; nothing when it cannot be
/// opened or read, or is something else (a folder, a pipe, a link).
std::optional<std::string> ReadWorkFile(const std::string& path, std::size_t maxBytes);
/// Removes the working file `path`, read-only or not.
bool DeleteWorkFile(const std::string& path);

}  // namespace pelorus::platform
