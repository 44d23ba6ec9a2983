#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>

#include "platform/descriptor.h"
#include "platform/files.h"
#include "platform/shared_linux.h"
#include "platform/work_files.h"

namespace pelorus::platform {

using detail::BaseName;
using detail::IsRegularFile;
using detail::OpenCheckedFolderChain;
using detail::OpenFilePath;
using detail::OwnerMayWrite;
using detail::ParentFolder;
using detail::WriteAll;

namespace {

// A folder for working files: this user's own (root's will do, as root could
// change anything anyway), and no one else may write it. Opened without
// following a link, so what is checked is what the files are opened in.
Fd OpenPrivateFolder(std::string folder) {
    // A trailing "/" would make the open follow a link after all.
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        (st.st_uid != ::geteuid() && st.st_uid != 0) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return Fd();
    }
    // Nor may others write a folder above it (but for a sticky one, as /tmp):
    // they could rename the folder away, and with it a refusal or a hold the
    // program remembers, or put one of their own in its place. The chain is
    // walked where the opened folder is now, and must lead to the same folder.
    const std::string real = OpenFilePath(fd.get());
    struct stat there {};
    const Fd chain = real.empty() || real.front() != '/' ? Fd() : OpenCheckedFolderChain(real);
    if (!chain.valid() || ::fstat(chain.get(), &there) != 0 || there.st_dev != st.st_dev ||
        there.st_ino != st.st_ino) {
        return Fd();
    }
    return fd;
}

// Opens a working file inside its checked folder, never through a link; a
// new file only its owner may read (it holds addresses and run records).
// Non-blocking: a pipe in the file's place must not hang the run.
Fd OpenWorkFile(const std::string& path, int flags) {
    const Fd folder = OpenPrivateFolder(ParentFolder(path));
    const std::string name = BaseName(path);
    if (!folder.valid() || name.empty() || name == "." || name == "..") return Fd();
    Fd fd(::openat(folder.get(), name.c_str(),
                   flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0600));
    if (!fd.valid() || !IsRegularFile(fd.get())) return Fd();
    return fd;
}

}  // namespace

bool IsPrivateFolder(const std::string& folder) { return OpenPrivateFolder(folder).valid(); }

bool CreatePrivateFolder(const std::string& folder, std::string* error) {
    const int made = ::mkdir(folder.c_str(), 0700) == 0 ? 0 : errno;
    if (made != 0 && (made != EEXIST || !IsDirectory(folder))) {
        if (error != nullptr) *error = std::strerror(made);
        return false;
    }
    if (IsPrivateFolder(folder)) return true;
    if (error != nullptr) {
        *error =
            "it belongs to another user, is a link, or others may write it or a folder above it";
    }
    return false;
}

bool AppendWorkFile(const std::string& path, const std::function<std::string()>& makeRecord,
                    int maxWaitMs) {
    Fd fd = OpenWorkFile(path, O_WRONLY | O_APPEND | O_CREAT);
    if (!fd.valid() || !OwnerMayWrite(fd.get())) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxWaitMs);
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One write per record, so a reader never sees half of it.
    const std::string record = makeRecord();
    const bool ok = WriteAll(fd.get(), record.data(), record.size());
    return fd.close() && ok;
}

bool WriteWorkFile(const std::string& path, const std::string& data) {
    // Not truncated on open: a read-only file must keep its content.
    Fd fd = OpenWorkFile(path, O_WRONLY | O_CREAT);
    if (!fd.valid() || !OwnerMayWrite(fd.get())) return false;
    if (::ftruncate(fd.get(), 0) != 0) return false;
    const bool ok = WriteAll(fd.get(), data.data(), data.size());
    return fd.close() && ok;
}

std::optional<std::string> ReadWorkFile(const std::string& path, std::size_t maxBytes) {
    Fd fd = OpenWorkFile(path, O_RDONLY);
    if (!fd.valid()) return std::nullopt;
    std::string content;
    char buffer[4096];
    while (content.size() < maxBytes) {
        const ssize_t n =
            ::read(fd.get(), buffer, std::min(sizeof buffer, maxBytes - content.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    return content;
}

bool DeleteWorkFile(const std::string& path) {
    // Removing a name needs no write bit on the file: a read-only one goes too.
    const Fd folder = OpenPrivateFolder(ParentFolder(path));
    const std::string name = BaseName(path);
    return folder.valid() && !name.empty() && ::unlinkat(folder.get(), name.c_str(), 0) == 0;
}

bool IsUnsharedFolder(const std::string& folder) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr),
                                                     &std::free);
    if (!real) return false;
    const Fd fd = OpenCheckedFolderChain(real.get());
    struct stat st {};
    // Unlike a folder above it, the working folder itself is shared when others
    // may write it, sticky bit or not: they could plant "Logs" or "IP" there.
    return fd.valid() && ::fstat(fd.get(), &st) == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace pelorus::platform
