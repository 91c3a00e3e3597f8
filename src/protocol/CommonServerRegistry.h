// Registering and removing Common Server URLs: the client's list and the [CS] section of its INI file change
// together. Caller's thread; not while a worker uses the client's URL list.
#pragma once

#include <string>

namespace qel {

class TQEL8Client;

enum class TRegisterResult { rrAdded, rrDuplicate };

// Adds url under a free "urlN" key of [CS] (never replacing an existing key; a label or protection left under
// that key is dropped) and to the client's list; a URL already stored under any key of [CS] (exact
// comparison) is a duplicate and changes nothing. Throws std::runtime_error "Unable to write to <file>" when
// the INI file cannot be written (the server is not registered then).
TRegisterResult AddCommonServer(TQEL8Client& client, const std::string& url);

// Deletes the first [CS] key whose value equals url exactly, with its label and protection, and removes url
// from the client's list. Returns false (and changes nothing) when no key holds it. Throws like
// AddCommonServer (the server stays registered then).
bool RemoveCommonServer(TQEL8Client& client, const std::string& url);

}  // namespace qel
