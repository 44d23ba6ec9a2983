#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/descriptor.h"

// Other programs, started without a shell.
namespace pelorus::platform {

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
