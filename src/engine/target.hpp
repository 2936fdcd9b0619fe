#pragma once
// Request targets of the engine: the shared URL encoding of util/url.
#include "util/url.hpp"

namespace engine {

using util::path;
using util::percent_encode;
using util::Query;
using util::query_flag;
using util::target;

}  // namespace engine
