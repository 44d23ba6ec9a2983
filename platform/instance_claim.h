#pragma once

#include <string>

// Claims that one process of a user holds at a time.
namespace pelorus::platform {

/// Claims `text` for the lifetime of this process, per user. False when
/// another live process of this user holds the same text; the empty text
/// claims nothing. Other users can never hold a claim of this user's.
bool ClaimInstance(const std::string& text);
/// The identity of the file at `path` (its device and inode, links followed),
/// the same for every path that leads to it; "" when there is none.
std::string FileIdentity(const std::string& path);
/// Where the claim of `text` is held, without making anything; "" where
/// ClaimInstance claims nothing.
std::string InstanceLockFile(const std::string& text);

}  // namespace pelorus::platform
