#pragma once
// The SQL facility: databases named "sqlite:<file>" in the application data
// folder, each opened once and migrated with the list registered for its name.
#include "shell/shell.hpp"
#include "shell/sql/database.hpp"

#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace shell {

class SqlStore {
 public:
  explicit SqlStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

  void add_migrations(const std::string& db_url, std::vector<sql::Migration> migrations);
  // Opens and migrates these databases on a thread of their own, so the windows
  // need not wait for it; every other call of the store waits until it is done.
  // `failed` runs on that thread when one cannot be opened or migrated.
  void preload(std::vector<std::string> db_urls, std::function<void(const std::exception&)> failed);
  // Opens and migrates the database once; later calls return the same one.
  // Blocks; throws sql::SqlError.
  std::shared_ptr<sql::Database> load(const std::string& db_url);
  // The database when it is loaded, else throws "database {url} is not loaded".
  std::shared_ptr<sql::Database> loaded(const std::string& db_url);
  // False when it was not loaded.
  bool close(const std::string& db_url);
  void close_all();

  // "sqlite:tarnowick.db" -> <folder>/tarnowick.db; only a plain file name is
  // accepted, so a page cannot open a file elsewhere.
  std::filesystem::path file_of(const std::string& db_url) const;

 private:
  std::shared_ptr<sql::Database> open_and_migrate(const std::string& db_url);
  void wait_preloaded() const;

  std::filesystem::path folder_;
  std::shared_future<void> preloading_;  // set before any other thread uses the store
  std::mutex mutex_;
  std::map<std::string, std::vector<sql::Migration>> migrations_;
  std::map<std::string, std::shared_ptr<sql::Database>> open_;
};

// load {db} -> db; execute {db, query, values} -> [rowsAffected, lastInsertId];
// select {db, query, values} -> rows; close {db?} -> bool. Database work runs
// on the blocking pool.
void register_sql_facility(Shell& shell, std::shared_ptr<SqlStore> store);

}  // namespace shell
