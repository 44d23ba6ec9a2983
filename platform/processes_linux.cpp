#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <utility>

#include "platform/processes.h"

namespace pelorus::platform {

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string FindProgram(const std::string& name) {
    const char* env = std::getenv("PATH");
    const std::string list = env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        std::string folder = list.substr(start, end - start);
        if (folder.empty()) folder = ".";
        const std::string candidate = folder + "/" + name;
        if (IsExecutableFile(candidate)) return candidate;
        start = end + 1;
    }
    return {};
}

namespace {

// The program's side of a start, in a child of a threaded process: only
// async-signal-safe calls from here on.
[[noreturn]] void ExecProgram(char* const* args, int report) {
    ::setsid();  // not in our session: closing a terminal does not end it
    // Our connections (libcurl keeps them open) are none of its business.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execve(args[0], args, environ);
    const int error = errno;
    [[maybe_unused]] auto n = ::write(report, &error, sizeof error);
    ::_exit(127);
}

std::vector<char*> ArgumentVector(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    return args;
}

// Whether the exec reported on `report` (our read end) went through: the pipe
// closes on a successful exec, an error number arrives otherwise.
bool ExecWentThrough(int report) {
    int error = 0;
    ssize_t got;
    while ((got = ::read(report, &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report);
    return got == 0;
}

void Reap(pid_t pid, int* status) {
    while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

bool StartDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    // Everything the children need is made before forking: between fork and
    // exec only async-signal-safe calls are allowed (the GUI has threads).
    std::vector<char*> args = ArgumentVector(argv);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;

    // The middle child ends at once and is reaped here; its child, the program,
    // is then adopted by init, so nothing is left to wait for and no zombie stays.
    const pid_t middle = ::fork();
    if (middle < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (middle == 0) {
        ::close(report[0]);
        // _Fork: no fork handlers in a child of a threaded process.
        const pid_t program = ::_Fork();
        if (program == 0) ExecProgram(args.data(), report[1]);
        ::_exit(program < 0 ? 1 : 0);
    }
    ::close(report[1]);
    int status = 0;
    Reap(middle, &status);
    return ExecWentThrough(report[0]) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

WatchedProgram::WatchedProgram(Fd ended, int pid) : ended_(std::move(ended)), pid_(pid) {}

WatchedProgram::WatchedProgram(WatchedProgram&& other) noexcept
    : ended_(std::move(other.ended_)), pid_(std::exchange(other.pid_, 0)) {}

WatchedProgram& WatchedProgram::operator=(WatchedProgram&& other) noexcept {
    if (this != &other) {
        EndedStatus();
        ended_ = std::move(other.ended_);
        pid_ = std::exchange(other.pid_, 0);
    }
    return *this;
}

WatchedProgram::~WatchedProgram() { EndedStatus(); }

std::optional<int> WatchedProgram::EndedStatus() {
    if (pid_ <= 0) return std::nullopt;
    int status = 0;
    const pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
    if (reaped != pid_) return std::nullopt;  // still running, or not ours
    pid_ = 0;
    ended_.close();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::optional<WatchedProgram> StartWatched(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::nullopt;
    std::vector<char*> args = ArgumentVector(argv);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return std::nullopt;
    // Our own child, so that its end can be learnt: it is a zombie only from
    // its end until the caller, told by the pidfd, reaps it.
    const pid_t program = ::_Fork();
    if (program == 0) ExecProgram(args.data(), report[1]);
    ::close(report[1]);
    if (program < 0) {
        ::close(report[0]);
        return std::nullopt;
    }
    const bool started = ExecWentThrough(report[0]);
    // The system call itself: the C library's header of this release lacks its C linkage.
    Fd ended(static_cast<int>(::syscall(SYS_pidfd_open, program, 0)));
    if (!started || !ended.valid()) {
        if (started) ::kill(program, SIGTERM);  // its end could not be learnt
        int status = 0;
        Reap(program, &status);
        return std::nullopt;
    }
    return WatchedProgram(std::move(ended), program);
}

}  // namespace pelorus::platform
