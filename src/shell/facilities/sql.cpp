/*
 * Gives the page access to SQLite databases addressed by url. The commands decode their arguments
 * first and then do the database work in jobs off the main thread, where SqlStore finds the
 * database in a map guarded by a mutex. A database must be loaded before queries can find it, and
 * its migrations must be added before that, since they run only when it is opened. Loading,
 * looking up and closing wait for a running preload first.
 */
#include "shell/facilities/sql.hpp"

#include "shell/facilities/args.hpp"
#include "shell/facilities/blocking.hpp"

#include <fmt/format.h>

namespace shell {
namespace {

constexpr std::string_view sqlite_prefix = "sqlite:";

}  // namespace

std::filesystem::path SqlStore::file_of(const std::string& db_url) const {
  std::string_view url = db_url;
  if (!url.starts_with(sqlite_prefix)) throw sql::SqlError(fmt::format("unsupported database url {}", db_url));
  std::string_view name = url.substr(sqlite_prefix.size());
  // Without slashes, "." and "..", the joined path stays directly inside the folder. A NUL would
  // end the name early once it is passed to the system as a C string.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    throw sql::SqlError(fmt::format("invalid database url {}: a file name in the application data folder is expected",
                                    db_url));
  return folder_ / std::string(name);
}

void SqlStore::add_migrations(const std::string& db_url, std::vector<sql::Migration> migrations) {
  std::lock_guard lock(mutex_);
  // Lists added for one url are joined in the order of the calls. The key is the url text as
  // given, so it must equal the one used for loading.
  auto& list = migrations_[db_url];
  list.insert(list.end(), std::make_move_iterator(migrations.begin()), std::make_move_iterator(migrations.end()));
}

void SqlStore::preload(std::vector<std::string> db_urls, std::function<void(const std::exception&)> failed) {
  // The future is kept in a member because the last future of a std::async job blocks in its
  // destructor: dropped here, it would make the caller wait for the whole preload.
  preloading_ = std::async(std::launch::async, [this, urls = std::move(db_urls), failed = std::move(failed)] {
                  for (const auto& url : urls) {
                    try {
                      // Not load(), which would wait for the preload, that is, for this very job.
                      open_and_migrate(url);
                    } catch (const std::exception& e) {
                      // One failure does not stop the remaining urls. The failed database stays
                      // out of the map, so a later load() tries it again.
                      failed(e);
                    }
                  }
                }).share();
}

void SqlStore::wait_preloaded() const {
  // The future is not valid when preload() was never called; then there is nothing to wait for.
  if (preloading_.valid()) preloading_.wait();
}

std::shared_ptr<sql::Database> SqlStore::open_and_migrate(const std::string& db_url) {
  // Held through opening and migrating, so of two callers with the same url the second finds the
  // finished database instead of opening it again. Callers must not hold the mutex already.
  std::lock_guard lock(mutex_);
  if (auto it = open_.find(db_url); it != open_.end()) return it->second;
  auto db = sql::Database::open(file_of(db_url));
  if (auto m = migrations_.find(db_url); m != migrations_.end()) db->migrate(m->second);
  // Entered only after the migrations succeeded: if opening or migrating throws, the map has no
  // entry and the next call starts over.
  open_[db_url] = db;
  return db;
}

std::shared_ptr<sql::Database> SqlStore::load(const std::string& db_url) {
  wait_preloaded();
  return open_and_migrate(db_url);
}

std::shared_ptr<sql::Database> SqlStore::loaded(const std::string& db_url) {
  wait_preloaded();
  std::lock_guard lock(mutex_);
  if (auto it = open_.find(db_url); it != open_.end()) return it->second;
  throw sql::SqlError(fmt::format("database {} is not loaded", db_url));
}

bool SqlStore::close(const std::string& db_url) {
  wait_preloaded();
  std::lock_guard lock(mutex_);
  // Drops only the store's own reference; a job that already got the database from loaded() keeps
  // it until it is done.
  return open_.erase(db_url) > 0;
}

void SqlStore::close_all() {
  wait_preloaded();
  std::lock_guard lock(mutex_);
  open_.clear();
}

void register_sql_facility(Shell& shell, std::shared_ptr<SqlStore> store) {
  shell.register_facility("plugin:sql|load", [store](const FacilityCall& call, dispatch::CallReply reply) {
    auto db = arg<std::string>(call, "db");
    answer_off_main(reply, [store, db] {
      store->load(db);
      return Json(db);
    });
  });
  shell.register_facility("plugin:sql|execute", [store](const FacilityCall& call, dispatch::CallReply reply) {
    auto db = arg<std::string>(call, "db");
    auto query = arg<std::string>(call, "query");
    // Without `values` the query runs with an empty parameter list.
    auto values = arg<std::optional<Json>>(call, "values").value_or(Json::array());
    answer_off_main(reply, [store, db, query, values] {
      auto outcome = store->loaded(db)->execute(query, values);
      return Json::array({outcome.rows_affected, outcome.last_insert_id});
    });
  });
  // {db, statements: [{query, values}]}: all or nothing; one outcome per statement.
  shell.register_facility("plugin:sql|transaction", [store](const FacilityCall& call, dispatch::CallReply reply) {
    auto db = arg<std::string>(call, "db");
    auto list = arg<Json>(call, "statements");
    if (!list.is_array()) throw std::invalid_argument("invalid args `statements` for command `plugin:sql|transaction`: expected a sequence");
    std::vector<std::pair<std::string, Json>> statements;
    // The whole list is checked before the job starts, so a malformed last statement refuses the
    // command before any of its SQL has run.
    for (const Json& st : list) {
      if (!st.is_object() || !st.contains("query") || !st["query"].is_string())
        throw std::invalid_argument("invalid args `statements` for command `plugin:sql|transaction`: each statement needs a text `query`");
      statements.emplace_back(st["query"].get<std::string>(), st.value("values", Json::array()));
    }
    answer_off_main(reply, [store, db, statements] {
      Json outcomes = Json::array();
      for (const auto& o : store->loaded(db)->transaction(statements))
        outcomes.push_back(Json::array({o.rows_affected, o.last_insert_id}));
      return outcomes;
    });
  });
  shell.register_facility("plugin:sql|select", [store](const FacilityCall& call, dispatch::CallReply reply) {
    auto db = arg<std::string>(call, "db");
    auto query = arg<std::string>(call, "query");
    auto values = arg<std::optional<Json>>(call, "values").value_or(Json::array());
    answer_off_main(reply, [store, db, query, values] { return store->loaded(db)->select(query, values); });
  });
  shell.register_facility("plugin:sql|close", [store](const FacilityCall& call, dispatch::CallReply reply) {
    auto db = arg<std::optional<std::string>>(call, "db");
    answer_off_main(reply, [store, db] {
      // With `db` the answer tells whether it was loaded; without it all are closed and the answer
      // is true, even if none was open.
      if (db) return Json(store->close(*db));
      store->close_all();
      return Json(true);
    });
  });
}

}  // namespace shell
