// GUID texts in the 38-character form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include <string>

namespace qel {

// A fresh random (version 4) GUID, upper-case hexadecimal in braces. Throws only when the system has no
// randomness source.
std::string NewGUIDString();

// True for a text of exactly that form (hexadecimal digits of either case).
bool IsGUIDString(const std::string& text);

}  // namespace qel
