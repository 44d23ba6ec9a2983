#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include "platform/code_loading.h"
#include "platform/descriptor.h"
#include "platform/shared_linux.h"

namespace pelorus::platform {

using detail::BaseName;
using detail::OpenCheckedFolderChain;
using detail::OpenFilePath;
using detail::ParentFolder;

int OpenPrivateCodeFile(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    // Group and others' write bits also reflect an access list's mask.
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        (st.st_uid != 0 && st.st_uid != ::geteuid()) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return -1;
    }
    // The folders are checked where the opened file is now, not where the path
    // led: a folder swapped in for the open and back before this shows up
    // here as the other user's, or the file is not found in the checked chain.
    const std::string real = OpenFilePath(fd.get());
    if (real.empty() || real.front() != '/') return -1;
    const Fd folder = OpenCheckedFolderChain(ParentFolder(real));
    struct stat there {};
    if (!folder.valid() ||
        ::fstatat(folder.get(), BaseName(real).c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
        there.st_dev != st.st_dev || there.st_ino != st.st_ino) {
        return -1;
    }
    return fd.release();
}

}  // namespace pelorus::platform
