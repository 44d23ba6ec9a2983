#pragma once

#include <cstddef>
#include <string>

#include "platform/descriptor.h"

// What the Linux sources of the platform layer share; no other folder sees it.
namespace pelorus::platform::detail {

bool WriteAll(int fd, const char* data, std::size_t size);
bool IsRegularFile(int fd);
bool OwnerMayWrite(int fd);
std::string ParentFolder(const std::string& path);
std::string BaseName(const std::string& path);
bool EnsureSodium();

Fd OpenCheckedFolderChain(const std::string& path);
std::string OpenFilePath(int fd);

}  // namespace pelorus::platform::detail
