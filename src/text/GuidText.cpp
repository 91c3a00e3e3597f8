/*
 * Checks a GUID text character by character against its fixed 38-character layout.
 */
#include "text/GuidText.h"

namespace qel {

bool IsGUIDString(std::string_view text, TGuidCase letters) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  for (std::size_t i = 1; i < 37; ++i) {
    const char c = text[i];
    // The hyphens fall at indexes 9, 14, 19 and 24: after the brace at 0, the digit groups of 8,
    // 4, 4 and 4 end at 8, 13, 18 and 23.
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') ||
                 (letters == TGuidCase::gcAny && c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

}  // namespace qel
