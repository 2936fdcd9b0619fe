#pragma once
// The schema of the application database "tarnowick.db", as ordered
// migrations. A migration never changes once released: a schema change is a
// new version appended to the list.
//
// Each migration is one file of src/app/migrations/, "NNNN_description.sql",
// embedded byte for byte at build time; the front end's tests build their
// database from the same files. A released file keeps its bytes exactly (some
// open with an empty line, two end without a newline): editors must not
// reformat them.
#include "shell/sql/database.hpp"

#include <vector>

namespace app {

inline constexpr const char* app_database = "sqlite:tarnowick.db";

std::vector<shell::sql::Migration> app_migrations();

}  // namespace app
