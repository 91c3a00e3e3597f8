// The one check of GUID texts in the 38-character form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}". Pure;
// any thread.
#pragma once

#include <string_view>

namespace qel {

// Which letter case the hexadecimal digits of a GUID text may take.
enum class TGuidCase { gcAny, gcUpper };

// True for exactly 38 characters: braces around hexadecimal groups of 8-4-4-4-12 digits joined by "-";
// with gcUpper the letters A to F must be upper case. No blanks are allowed around it.
bool IsGUIDString(std::string_view text, TGuidCase letters = TGuidCase::gcAny);

}  // namespace qel
