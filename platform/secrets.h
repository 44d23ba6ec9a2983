#pragma once

#include <optional>
#include <string>

// Passwords: sealed for storage, kept out of dumps, wiped after use.
namespace pelorus::platform {

/// Seals a secret so that only this user on this machine can open it. The
/// result carries a marker (see IsProtectedSecret). Nothing on failure.
std::optional<std::string> ProtectSecret(const std::string& secret);
/// Opens a sealed secret; nothing when it cannot be opened here.
std::optional<std::string> UnprotectSecret(const std::string& sealed);
/// Where the user's sealing key lives ("" when no home folder is known).
std::string SecretKeyFile();
/// Whether `stored` carries the marker of a sealed secret.
bool IsProtectedSecret(const std::string& stored);

/// For a process that holds a password: no core dump of it is written, and
/// no other process of the user may attach to it or read its memory.
void KeepOutOfCoreDumps();
/// Overwrites the text's buffer with zeros, then empties it: for a copy of a
/// password that is no longer needed.
void WipeText(std::string& text);

/// A slow, salted digest (Argon2id) of `secret` as hex: what a file may keep
/// to recognise a secret later without giving it away, not even a weak one to
/// a quick search. `saltHex` empty makes a new salt and returns it there.
/// "" on failure.
std::string SecretFingerprint(const std::string& secret, std::string& saltHex);

}  // namespace pelorus::platform
