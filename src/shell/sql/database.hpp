#pragma once
// One SQLite database file as the SQL facility serves it: foreign keys on for
// the connection, ordered migrations recorded in a bookkeeping table, and
// statements whose values are bound from a JSON list. The statements of
// execute, select and transaction work on this file's tables only: ATTACH,
// DETACH, VACUUM (INTO), transaction control and the pragmas that move
// SQLite's files are refused. Safe from any thread;
// calls block, so callers keep them off the main thread.
#include "util/json.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;

namespace shell::sql {

using util::Json;

class SqlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One step of the schema; every migration is of kind "up" and has no reverse.
struct Migration {
  std::int64_t version;
  std::string description;
  std::string sql;  // one or more statements, run as one unit
};

// The table where a database records the versions it has received.
inline constexpr const char* migrations_table = "_tarnowick_migrations";

class Database {
 public:
  // Opens the file, creating its folder and the file when missing.
  static std::shared_ptr<Database> open(const std::filesystem::path& file);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Applies, in ascending version, every migration the database has not yet
  // received, each in its own transaction together with its bookkeeping row.
  // A failing one leaves nothing behind and throws; earlier ones stay.
  // Returns the versions applied now.
  std::vector<std::int64_t> migrate(const std::vector<Migration>& migrations);
  std::vector<std::int64_t> applied_versions();

  struct Outcome {
    std::int64_t rows_affected = 0;
    std::int64_t last_insert_id = 0;
  };
  // One statement. "$n" takes the n-th value (from 1), "?" the next value in
  // list order, "?n" the n-th. Values: null, booleans (0/1), numbers, texts;
  // arrays and objects are bound as their JSON text.
  Outcome execute(std::string_view query, const Json& values);
  // Several statements as one unit: all of them take effect, or none.
  std::vector<Outcome> transaction(const std::vector<std::pair<std::string, Json>>& statements);
  // Rows as objects keyed by column name or alias: INTEGER and REAL as
  // numbers, TEXT as text, NULL as null, BLOB as a list of byte values.
  Json select(std::string_view query, const Json& values);

  const std::filesystem::path& file() const { return file_; }

 private:
  Database(sqlite3* db, std::filesystem::path file) : db_(db), file_(std::move(file)) {}
  class Guard;
  static int authorize(void* self, int action, const char* first, const char* second, const char* db,
                       const char* trigger);
  void exec(const char* sql);
  Outcome execute_locked(std::string_view query, const Json& values);
  std::mutex mutex_;
  bool guarded_ = false;  // a page statement is compiled or run (under mutex_)
  std::string refusal_;   // why the authorizer refused it
  sqlite3* db_;
  std::filesystem::path file_;
};

}  // namespace shell::sql
