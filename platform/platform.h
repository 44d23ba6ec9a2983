#pragma once

// The operating-system facilities Pelorus needs, in its own terms, one header
// per concern. One implementation per system (the *_linux.cpp files), chosen
// by the build.
#include "platform/code_loading.h"
#include "platform/descriptor.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/instance_claim.h"
#include "platform/processes.h"
#include "platform/secrets.h"
#include "platform/system.h"
#include "platform/work_files.h"
