#include "app/migrations.hpp"

#include <cstdint>
#include <string_view>

namespace app {

namespace {

struct EmbeddedMigration {
  std::int64_t version;
  const char* description;
  std::string_view sql;
};

// The files of src/app/migrations/, one per version, made into `embedded_migrations` at build time.
#include "app_migrations_table.inc"

}  // namespace

std::vector<shell::sql::Migration> app_migrations() {
  std::vector<shell::sql::Migration> out;
  out.reserve(std::size(embedded_migrations));
  for (const EmbeddedMigration& m : embedded_migrations) out.push_back({m.version, m.description, std::string(m.sql)});
  return out;
}

}  // namespace app
