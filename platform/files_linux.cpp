#include <dirent.h>
#include <fcntl.h>
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>

#include "platform/descriptor.h"
#include "platform/files.h"
#include "platform/shared_linux.h"

namespace pelorus::platform {

using detail::IsRegularFile;
using detail::ParentFolder;
using detail::WriteAll;

namespace {

bool ReplaceFile(const std::string& path, const std::string& data, mode_t newFileMode) {
    // Write through a symbolic link to the file it names, not over the link.
    std::string target = path;
    if (std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                         &std::free);
        real) {
        target = real.get();
    }
    mode_t mode = newFileMode;
    if (struct stat st{}; ::stat(target.c_str(), &st) == 0) {
        // The rename would get past the file's own write bit; honour it.
        if ((st.st_mode & S_IWUSR) == 0) return false;
        mode = st.st_mode & 07777;
    }

    // A short fixed stem: a name near the length limit must still get a temporary file.
    std::string temp = ParentFolder(target) + "/.pelorus-XXXXXX";
    Fd fd(::mkstemp(temp.data()));
    if (!fd.valid()) return false;
    const bool ok = ::fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), data.data(), data.size()) &&
                    ::fsync(fd.get()) == 0 && fd.close() &&
                    ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The new name is durable only once the folder itself is on disk.
    if (Fd folder(::open(ParentFolder(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        folder.valid()) {
        ::fsync(folder.get());
    }
    return true;
}

}  // namespace

bool ReplaceFileAtomically(const std::string& path, const std::string& data) {
    return ReplaceFile(path, data, 0600);  // a new configuration holds credentials
}

bool ReplaceFileAtomicallyShared(const std::string& path, const std::string& data) {
    return ReplaceFile(path, data, 0644);
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::string* error) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid() && error != nullptr) *error = std::strerror(errno);
    if (!fd.valid() || !IsRegularFile(fd.get())) return std::nullopt;
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (error != nullptr) *error = std::strerror(errno);
            return std::nullopt;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    return content;
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsReadOnly(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

bool DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::vector<DirectoryEntry> ListDirectory(const std::string& directory) {
    std::vector<DirectoryEntry> entries;
    struct DirCloser {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    std::unique_ptr<DIR, DirCloser> dir(::opendir(directory.c_str()));
    if (!dir) return entries;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        entries.push_back({name, S_ISDIR(st.st_mode), static_cast<std::int64_t>(st.st_mtime)});
    }
    return entries;
}

bool WildcardMatch(const std::string& pattern, const std::string& name) {
    // Translated to a regular expression so that letter case is folded for
    // every letter, not only ASCII: "BÜRO_*.txt" matches "Büro_1.txt". Only "*"
    // and "?" are wildcards; everything else is quoted.
    std::string expression;
    for (char c : pattern) {
        if (c == '*') {
            expression += ".*";
        } else if (c == '?') {
            expression += '.';
        } else {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x80 && !std::isalnum(byte)) expression += '\\';
            expression += c;
        }
    }
    struct CodeFree {
        void operator()(pcre2_code* code) const { pcre2_code_free(code); }
    };
    struct MatchFree {
        void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
    };
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    std::unique_ptr<pcre2_code, CodeFree> code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(),
                      PCRE2_UTF | PCRE2_CASELESS | PCRE2_DOTALL | PCRE2_ANCHORED |
                          PCRE2_ENDANCHORED | PCRE2_MATCH_INVALID_UTF,
                      &errorCode, &errorOffset, nullptr));
    if (!code) return false;  // a pattern that is not UTF-8 names no file we wrote
    std::unique_ptr<pcre2_match_data, MatchFree> match(
        pcre2_match_data_create_from_pattern(code.get(), nullptr));
    return match && pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(name.data()), name.size(),
                                0, 0, match.get(), nullptr) >= 0;
}

}  // namespace pelorus::platform
