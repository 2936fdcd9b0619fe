#pragma once
// Random identifiers.
#include <string>

namespace util {

// A random version-4 UUID in its 36-character lower-case hyphenated form.
std::string random_uuid_v4();

}  // namespace util
