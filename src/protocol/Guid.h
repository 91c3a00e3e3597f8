// Fresh GUID texts in the 38-character form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (text/GuidText.h checks
// them).
#pragma once

#include <string>

namespace qel {

// A fresh random (version 4) GUID, upper-case hexadecimal in braces. Throws only when the system has no
// randomness source.
std::string NewGUIDString();

}  // namespace qel
