#pragma once
// Content-Encoding: gzip for large replies, as the API server compresses them.
#include <string>

namespace kube {
std::string gzip(const std::string& data);
}
