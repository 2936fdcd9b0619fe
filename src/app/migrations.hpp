#pragma once
// The schema of the application database "tarnowick.db", as ordered
// migrations. A migration never changes once released: a schema change is a
// new version appended to the list.
#include "shell/sql/database.hpp"

#include <vector>

namespace app {

inline constexpr const char* app_database = "sqlite:tarnowick.db";

std::vector<shell::sql::Migration> app_migrations();

}  // namespace app
