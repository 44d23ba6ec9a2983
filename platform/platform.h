#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/descriptor.h"

// The operating-system facilities Pelorus needs, in its own terms. One
// implementation per system (platform_linux.cpp), chosen by the build.
namespace pelorus::platform {

/// Full path of the running executable.
std::string ExecutablePath();
/// The temporary folder, ending with the path separator.
std::string TempFolder();
/// The current directory, without a trailing separator.
std::string CurrentDirectory();
/// Makes `folder` the current directory.
bool ChangeDirectory(const std::string& folder);
/// Whether this user may create files in `folder`.
bool IsWritableFolder(const std::string& folder);
/// The user's data folder for the program ($XDG_DATA_HOME/pelorus/, by
/// default ~/.local/share/pelorus/), ending with "/"; "" without a home.
std::string UserDataFolder();
/// The user's autostart folder ($XDG_CONFIG_HOME/autostart/, by default
/// ~/.config/autostart/), ending with "/"; "" without a home.
std::string AutostartFolder();
/// Creates `folder` and every missing folder above it, each new one 0700
/// whatever the umask.
bool CreateFolders(const std::string& folder);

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
/// Creates one folder (0700); on failure `error` (when given) says why.
bool CreateDirectory(const std::string& path, std::string* error = nullptr);
/// Read-only means the owner's write permission is clear.
bool IsReadOnly(const std::string& path);
void ClearReadOnly(const std::string& path);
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

/// Seconds since the epoch.
std::int64_t Now();
/// The system and its release as one token, such as "Linux_6.1.0".
std::string OsVersion();

/// Opens `path` once for loading code from it: a regular file that belongs to
/// root or this user and that no one else may write, in folders (every one
/// from "/" down, where the opened file now is) that belong to root or this
/// user and that others may not write unless the sticky bit is set. The
/// descriptor, or -1 when refused: load it as /proc/self/fd/N, never through
/// `path` again, which may lead elsewhere by then.
int OpenPrivateCodeFile(const std::string& path);
/// Whether `path` is a regular file this user may execute.
bool IsExecutableFile(const std::string& path);
/// The full path of program `name` found on $PATH; "" when there is none.
std::string FindProgram(const std::string& name);
/// Starts argv[0] (a path) with these arguments, detached: it inherits the
/// environment and the current directory, is never waited for and leaves no
/// zombie, and no shell sees the arguments. False when it could not be started.
bool StartDetached(const std::vector<std::string>& argv);
/// A program started by StartWatched. It is not waited for; its end is learnt
/// when Descriptor() turns readable, and EndedStatus then reaps it.
class WatchedProgram {
public:
    WatchedProgram(Fd ended, int pid);
    WatchedProgram(WatchedProgram&& other) noexcept;
    WatchedProgram& operator=(WatchedProgram&& other) noexcept;
    /// Reaps the program when it has ended; one still running is left to end
    /// on its own (a zombie, then, until this process ends).
    ~WatchedProgram();
    /// Readable once the program has ended.
    int Descriptor() const { return ended_.get(); }
    /// Once the program has ended: reaps it and gives its exit code, or 128 +
    /// the signal that ended it; none while it runs or when already reaped.
    std::optional<int> EndedStatus();

private:
    Fd ended_;
    int pid_;
};
/// Starts argv as StartDetached does, as a child of ours whose end can be
/// learnt without waiting for it. None when it could not be started.
std::optional<WatchedProgram> StartWatched(const std::vector<std::string>& argv);

}  // namespace pelorus::platform
