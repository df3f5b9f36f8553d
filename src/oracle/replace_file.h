#pragma once

// Writing a whole file so that nothing half-written is ever left under its
// name: the bytes go to a temporary file beside it, reach the disk, and only
// then take the name, replacing the old file. A failure leaves the old file as
// it was and says why.

#include <cstdint>
#include <span>
#include <string>

#include "avi/status.h"

namespace zembrel {

Status ReplaceFileContents(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace zembrel
