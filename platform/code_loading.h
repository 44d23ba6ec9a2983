#pragma once

#include <string>

namespace pelorus::platform {

/// Opens `path` once for loading code from it: a regular file that belongs to
/// root or this user and that no one else may write, in folders (every one
/// from "/" down, where the opened file now is) that belong to root or this
/// user and that others may not write unless the sticky bit is set. The
/// descriptor, or -1 when refused: load it as /proc/self/fd/N, never through
/// `path` again, which may lead elsewhere by then.
int OpenPrivateCodeFile(const std::string& path);

}  // namespace pelorus::platform
