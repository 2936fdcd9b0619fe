// The application database on a real SQLite file: the migrations build the
// schema once, a failing migration leaves nothing behind, the delete rules
// hold, and the page's "$n" and "?" placeholders bind the right values.
#include "app/migrations.hpp"
#include "shell/facilities/sql.hpp"
#include "shell/sql/database.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace sql_cases {

using shell::sql::Database;
using shell::sql::Json;
using shell::sql::Migration;
using shell::sql::SqlError;

// Tests the database layer on real files in a folder that each test makes and removes again. open
// gives a connection, migrate brings the schema up to date and returns the versions it applied,
// and select, execute and transaction run statements with their values. Rows come back as JSON
// objects keyed by column name. In each test the folder is declared before the database, so the
// handle is released before the files are deleted. The last test covers the store that opens and
// migrates databases ahead of the first call.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("tarnowick-sql-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Lists the names of one kind of schema object, "table" or "index", in name order. SQLite's own
// entries and names with a leading underscore, such as _tarnowick_migrations, are left out. In
// LIKE a bare underscore matches any character, so without the escape the second pattern would
// drop every name. type is joined into the SQL text, so it must be a fixed word from the caller.
std::vector<std::string> names_of(Database& db, const char* type) {
  std::vector<std::string> names;
  for (const auto& row : db.select(std::string("SELECT name FROM sqlite_master WHERE type = '") + type +
                                       "' AND name NOT LIKE 'sqlite_%' AND name NOT LIKE '\\_%' ESCAPE '\\' "
                                       "ORDER BY name",
                                   Json::array()))
    names.push_back(row["name"]);
  return names;
}

// Picks by position, not by version number: a migration put in earlier in the list would change
// which versions an "older database" has. The list must hold at least eight entries.
std::vector<Migration> first_eight() {
  auto all = app::app_migrations();
  return {all.begin(), all.begin() + 8};  // versions 1-7 and 10
}

TEST(AppDatabase, AFreshFileGetsNineTablesSeventeenIndexesAndEveryVersionOnce) {
  TempDir dir;
  // Nothing here makes "nested", so open has to create the missing folder.
  auto file = dir.path() / "nested" / "tarnowick.db";
  {
    auto db = Database::open(file);
    auto applied = db->migrate(app::app_migrations());
    // Gaps in the numbering are fine: the list goes from 7 to 10, and the versions come back in
    // the order they were applied.
    EXPECT_EQ(applied, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 10, 11, 12}));
    EXPECT_EQ(names_of(*db, "table"),
              (std::vector<std::string>{"build_records", "registries", "registry_credentials", "ssh_connections",
                                        "ssh_credentials", "stack_templates", "template_folders", "templates",
                                        "upgrade_backups"}));
    EXPECT_EQ(names_of(*db, "index"),
              (std::vector<std::string>{
                  "idx_build_records_created_at", "idx_build_records_image_tag", "idx_build_records_ssh_connection_id",
                  "idx_build_records_status", "idx_build_records_updated_at", "idx_registries_type",
                  "idx_registry_credentials_registry", "idx_ssh_connections_label", "idx_ssh_credentials_connection",
                  "idx_stack_templates_category", "idx_stack_templates_pinned", "idx_template_folders_parent_id",
                  "idx_templates_category", "idx_templates_folder_id", "idx_templates_pinned",
                  "idx_upgrade_backups_host", "idx_upgrade_backups_new_container"}));
    auto recorded = db->select("SELECT version, description FROM _tarnowick_migrations ORDER BY version", {});
    // Ten versions were applied, so index 9 below is the last row, version 12.
    ASSERT_EQ(recorded.size(), 10u);
    EXPECT_EQ(recorded[9], (Json{{"version", 12}, {"description", "add_runtime_preference_to_ssh_connections"}}));
    // Columns in stored order: created first, then added by later versions.
    auto columns = db->select("SELECT name FROM pragma_table_info('ssh_connections')", {});
    EXPECT_EQ(columns.back()["name"], "runtime_preference");
    EXPECT_EQ(columns[columns.size() - 2]["name"], "socket_path");
  }
  // A second start applies nothing.
  auto again = Database::open(file);
  // The versions are read from the file, since this is a new connection and the one that migrated
  // is gone.
  EXPECT_TRUE(again->migrate(app::app_migrations()).empty());
  EXPECT_EQ(again->applied_versions().size(), 10u);
}

TEST(AppDatabase, AnOlderDatabaseGetsOnlyTheMissingVersionsAndItsRowsReadTheDefaults) {
  TempDir dir;
  auto db = Database::open(dir.path() / "tarnowick.db");
  // Stops at version 10, so the rows below are written before versions 11 and 12 run.
  db->migrate(first_eight());
  db->execute("INSERT INTO ssh_connections (id, icon, label, username, address, auth_type) "
              "VALUES ($1, 'server', 'box', 'me', '10.0.0.1', 'key')",
              {"h1"});
  db->execute("INSERT INTO upgrade_backups (id, new_container_id, backup_container_id, original_name) "
              "VALUES (?, ?, ?, ?)",
              {"u1", "new", "old", "web"});
  EXPECT_EQ(db->migrate(app::app_migrations()), (std::vector<std::int64_t>{11, 12}));
  // Neither INSERT named these columns, so each value here is a column default, also for a column
  // that was added after the row was written.
  EXPECT_EQ(db->select("SELECT runtime_preference, socket_path, port FROM ssh_connections", {})[0],
            (Json{{"runtime_preference", "auto"}, {"socket_path", "/var/run/docker.sock"}, {"port", 22}}));
  EXPECT_EQ(db->select("SELECT host_id, was_running FROM upgrade_backups", {})[0],
            (Json{{"host_id", ""}, {"was_running", 0}}));
}

TEST(AppDatabase, AFailingMigrationLeavesNothingAndIsTriedAgainNextTime) {
  TempDir dir;
  auto file = dir.path() / "t.db";
  // In the second migration the CREATE TABLE succeeds and only the INSERT fails. That shows the
  // rollback also undoes the steps that worked.
  std::vector<Migration> list{{1, "first", "CREATE TABLE a (x INTEGER);"},
                              {2, "broken", "CREATE TABLE b (x INTEGER); INSERT INTO missing VALUES (1);"}};
  {
    auto db = Database::open(file);
    try {
      db->migrate(list);
      // FAIL leaves the test at once; nothing below would mean anything if the broken migration
      // had been accepted.
      FAIL() << "the broken migration was accepted";
    } catch (const SqlError& e) {
      EXPECT_STREQ(e.what(), "migration 2 (broken) failed: no such table: missing");
    }
    // Each migration stands on its own: version 1 stays recorded with its table a, while version 2
    // left neither a record nor table b.
    EXPECT_EQ(db->applied_versions(), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(names_of(*db, "table"), (std::vector<std::string>{"a"}));
  }
  // The same version number with working SQL. It runs because version 2 was never recorded, and it
  // would fail on an existing table if b had been left behind.
  list[1].sql = "CREATE TABLE b (x INTEGER);";
  auto db = Database::open(file);
  EXPECT_EQ(db->migrate(list), (std::vector<std::int64_t>{2}));
}

TEST(AppDatabase, DeleteRulesAndChecksHold) {
  TempDir dir;
  auto db = Database::open(dir.path() / "tarnowick.db");
  db->migrate(app::app_migrations());
  auto run = [&](const char* q, Json values = Json::array()) { return db->execute(q, values); };
  run("INSERT INTO ssh_connections (id, icon, label, username, address, auth_type) VALUES "
      "('h1','i','l','u','a','password')");
  run("INSERT INTO ssh_credentials (id, connection_id, credential) VALUES ('c1','h1','x')");
  // b1 belongs to the connection and b2 to none, so the delete below can show that only tied
  // records go.
  run("INSERT INTO build_records (id, image_tag, build_params, build_logs, status, ssh_connection_id) VALUES "
      "('b1','t','{}','[]','running','h1'), ('b2','t','{}','[]','running',NULL)");
  // f2 lies inside f1, and the template goes into f2, so deleting f1 has to work through two
  // levels.
  run("INSERT INTO template_folders (id, name, parent_id, created_at, updated_at) VALUES "
      "('f1','top',NULL,'t','t'), ('f2','sub','f1','t','t')");
  run("INSERT INTO templates (id, name, folder_id, config, created_at, updated_at) VALUES ('t1','n','f2','{}','t','t')");
  run("INSERT INTO registries (id, name, type, url) VALUES ('r1','hub','dockerhub','')");
  run("INSERT INTO registry_credentials (id, registry_id, username, credential) VALUES ('rc1','r1','u','p')");

  // Deleting the connection takes its credentials and its build record b1 with it; b2, which names
  // no connection, stays.
  run("DELETE FROM ssh_connections WHERE id = $1", {"h1"});
  EXPECT_EQ(db->select("SELECT count(*) AS n FROM ssh_credentials", {})[0]["n"], 0);
  EXPECT_EQ(db->select("SELECT id FROM build_records", {}), (Json{{{"id", "b2"}}}));
  // The delete of f1 removes f2 as well, but the template only loses its folder: its row is still
  // there, with folder_id null.
  run("DELETE FROM template_folders WHERE id = 'f1'");
  EXPECT_EQ(db->select("SELECT count(*) AS n FROM template_folders", {})[0]["n"], 0);
  EXPECT_EQ(db->select("SELECT folder_id FROM templates", {})[0]["folder_id"], nullptr);
  run("DELETE FROM registries WHERE id = 'r1'");
  EXPECT_EQ(db->select("SELECT count(*) AS n FROM registry_credentials", {})[0]["n"], 0);

  // Each statement breaks one rule. The first three use a status, a registry type and a runtime
  // preference outside the allowed values; the last names a connection that does not exist.
  for (const char* bad : {
           "INSERT INTO build_records (id, image_tag, build_params, build_logs, status) VALUES ('b3','t','{}','[]','done')",
           "INSERT INTO registries (id, name, type, url) VALUES ('r2','x','gcr','')",
           "INSERT INTO ssh_connections (id, icon, label, username, address, auth_type, runtime_preference) VALUES "
           "('h2','i','l','u','a','key','lxc')",
           "INSERT INTO ssh_credentials (id, connection_id, credential) VALUES ('c2','nobody','x')",
       }) {
    EXPECT_THROW(run(bad), SqlError) << bad;
  }
  // Only b2 is left: the refused build record was not stored.
  EXPECT_EQ(db->select("SELECT count(*) AS n FROM build_records", {})[0]["n"], 1);
}

// Each query gives one row whose columns show what was bound. Booleans come back as 1 and 0, since
// SQLite has no boolean type, and objects and lists are bound as compact JSON text. A blob comes
// back as a list of byte values: x'00ff' gives [0, 255]. 9007199254740993 is 2^53 + 1, which a
// double cannot hold, so it would change if integers passed through floating point.
TEST(SqlPlaceholders, ValuesAreBoundByWhatEachPlaceholderSays) {
  TempDir dir;
  auto db = Database::open(dir.path() / "p.db");
  struct Case {
    const char* query;
    Json values;
    Json expected;
  } cases[] = {
      {"SELECT $1 AS a, $2 AS b", {"x", "y"}, {{"a", "x"}, {"b", "y"}}},
      // "$n" is the n-th value wherever it stands, even out of order or twice.
      {"SELECT $2 AS a, $1 AS b, $2 AS c", {"x", "y"}, {{"a", "y"}, {"b", "x"}, {"c", "y"}}},
      {"SELECT ? AS a, ? AS b", {1, 2}, {{"a", 1}, {"b", 2}}},
      {"SELECT ?2 AS a", {1, 2}, {{"a", 2}}},
      {"SELECT $1 AS n, $2 AS t, $3 AS f, $4 AS r, $5 AS o, $6 AS l",
       {nullptr, true, false, 2.5, {{"k", 1}}, {1, 2}},
       {{"n", nullptr}, {"t", 1}, {"f", 0}, {"r", 2.5}, {"o", "{\"k\":1}"}, {"l", "[1,2]"}}},
      {"SELECT x'00ff' AS b, 9007199254740993 AS big", Json::array(), {{"b", {0, 255}}, {"big", 9007199254740993}}},
      // Extra values are left unused.
      {"SELECT $1 AS a", {"x", "unused"}, {{"a", "x"}}},
  };
  for (const auto& c : cases) {
    auto rows = db->select(c.query, c.values);
    ASSERT_EQ(rows.size(), 1u) << c.query;
    EXPECT_EQ(rows[0], c.expected) << c.query;
  }

  // INTEGER PRIMARY KEY makes id the row number, so the two rows inserted next get 1 and 2.
  db->execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)", Json::array());
  // One value fills both rows. The count covers the whole statement, and the last id is that of
  // the second row.
  auto first = db->execute("INSERT INTO t (v) VALUES ($1), ($1)", {"same"});
  EXPECT_EQ(first.rows_affected, 2);
  EXPECT_EQ(first.last_insert_id, 2);
  // The numbers decide, not the order in the text: $2 comes first but takes "changed", and $1
  // takes the id 1.
  EXPECT_EQ(db->execute("UPDATE t SET v = $2 WHERE id = $1", {1, "changed"}).rows_affected, 1);
  EXPECT_EQ(db->select("SELECT v FROM t WHERE id IN (?, ?) ORDER BY id", {1, 2}),
            (Json{{{"v", "changed"}}, {{"v", "same"}}}));
}

// The highest placeholder number sets how many values are needed, so $2 with one value asks for
// value 2. Too few values are an error, while the test above shows that extra ones are allowed.
TEST(SqlPlaceholders, BadStatementsAreRefusedWithAClearErrorAndChangeNothing) {
  TempDir dir;
  auto db = Database::open(dir.path() / "p.db");
  db->execute("CREATE TABLE t (v TEXT)", Json::array());
  struct Case {
    const char* query;
    Json values;
    const char* message;
  } cases[] = {
      {"INSERT INTO t VALUES ($2)", {"x"}, "the statement needs value 2 but 1 was given"},
      {"INSERT INTO t VALUES (?)", Json::array(), "the statement needs value 1 but 0 were given"},
      {"INSERT INTO t VALUES (:name)", {"x"}, "unsupported parameter :name: use $1, $2, ... or ?"},
      {"INSERT INTO t VALUES ($1); DELETE FROM t", {"x"}, "a query may hold only one statement"},
      {"INSERT INTO t VALUES ($1)", Json("x"), "`values` must be a list"},
      {"INSERT INTO nowhere VALUES (1)", Json::array(), "no such table: nowhere"},
  };
  for (const auto& c : cases) {
    try {
      db->execute(c.query, c.values);
      // ADD_FAILURE, unlike FAIL, lets the loop go on to the remaining cases.
      ADD_FAILURE() << "accepted: " << c.query;
    } catch (const SqlError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.query;
    }
  }
  // This also covers the query with two statements: its INSERT, which is valid on its own, must
  // not have left a row.
  EXPECT_EQ(db->select("SELECT count(*) AS n FROM t", Json::array())[0]["n"], 0);
  // A trailing semicolon or comment is not a second statement.
  EXPECT_EQ(db->execute("INSERT INTO t VALUES ($1); -- done", {"x"}).rows_affected, 1);
}

TEST(SqlTransaction, AllStatementsTakeEffectOrNone) {
  TempDir dir;
  auto db = Database::open(dir.path() / "t.db");
  db->execute("CREATE TABLE hosts (id TEXT PRIMARY KEY)", Json::array());
  // The reference to hosts means a host has to be inserted before its credentials, also within one
  // transaction.
  db->execute("CREATE TABLE creds (host TEXT NOT NULL REFERENCES hosts(id), secret TEXT NOT NULL)", Json::array());

  auto ok = db->transaction({{"INSERT INTO hosts VALUES ($1)", {"h1"}}, {"INSERT INTO creds VALUES ($1, $2)", {"h1", "s"}}});
  // One result for each statement, in the order they were given.
  ASSERT_EQ(ok.size(), 2u);
  EXPECT_EQ(ok[1].rows_affected, 1);

  // The second statement fails (NOT NULL): the host row of the first is undone too.
  EXPECT_THROW(db->transaction({{"INSERT INTO hosts VALUES ($1)", {"h2"}}, {"INSERT INTO creds VALUES ($1, $2)", {"h2", nullptr}}}),
               SqlError);
  // h1 comes from the successful call before; h2 must be missing although its own INSERT was
  // valid.
  EXPECT_EQ(db->select("SELECT id FROM hosts ORDER BY id", Json::array()), (Json{{{"id", "h1"}}}));
  EXPECT_EQ(db->select("SELECT count(*) AS n FROM creds", Json::array())[0]["n"], 1);
  // The connection is usable afterwards: no transaction was left open.
  EXPECT_EQ(db->execute("INSERT INTO hosts VALUES ($1)", {"h3"}).rows_affected, 1);
}

// A page's statements reach the tables of this one file and nothing else.
TEST(SqlGuard, OtherFilesAndTransactionControlAreRefusedAndNothingIsWritten) {
  TempDir dir;
  auto db = Database::open(dir.path() / "app.db");
  // Records version 1, so the migrate at the end of this test skips it and applies only 2.
  db->migrate({{1, "hosts", "CREATE TABLE hosts (id TEXT PRIMARY KEY);"}});
  const auto outside = dir.path() / "outside";
  // The folder must exist: otherwise a statement writing to it could fail for the missing path
  // alone, and the check that it stays empty would prove nothing.
  std::filesystem::create_directory(outside);
  const std::string elsewhere = (outside / "copy.db").string();
  struct Case {
    std::string query;
    // Compared as the start of the message, so more text may follow it.
    std::string error;
  } cases[] = {
      {"ATTACH DATABASE '" + elsewhere + "' AS other", "ATTACH and DETACH are not allowed"},
      {"DETACH DATABASE main", "ATTACH and DETACH are not allowed"},
      {"VACUUM INTO '" + elsewhere + "'", ""},
      {"VACUUM", ""},
      {"BEGIN", "transaction statements are not allowed"},
      {"BEGIN IMMEDIATE", "transaction statements are not allowed"},
      {"COMMIT", "transaction statements are not allowed"},
      {"ROLLBACK", "transaction statements are not allowed"},
      {"SAVEPOINT s", "transaction statements are not allowed"},
      {"RELEASE s", "transaction statements are not allowed"},
      {"PRAGMA temp_store_directory = '" + outside.string() + "'", "PRAGMA temp_store_directory is not allowed"},
      {"PRAGMA data_store_directory = '" + outside.string() + "'", "PRAGMA data_store_directory is not allowed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    // Both entry points are tried, because a statement refused by execute must not get through
    // select.
    for (bool as_select : {false, true}) {
      try {
        if (as_select) db->select(c.query, Json::array());
        else db->execute(c.query, Json::array());
        ADD_FAILURE() << "ran";
      } catch (const SqlError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with(c.error)) << e.what();
      }
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(outside));
  // Every call is still its own transaction: nothing was left open.
  EXPECT_EQ(db->execute("INSERT INTO hosts VALUES ($1)", {"h1"}).rows_affected, 1);
  EXPECT_EQ(db->select("PRAGMA foreign_keys", Json::array())[0]["foreign_keys"], 1);

  // A COMMIT inside a transaction call refuses the whole call, the statements before it included.
  EXPECT_THROW(db->transaction({{"INSERT INTO hosts VALUES ($1)", {"h2"}}, {"COMMIT", Json::array()},
                                {"INSERT INTO hosts VALUES ($1)", {"h3"}}}),
               SqlError);
  // Neither h2, which came before the COMMIT, nor h3 after it was stored.
  EXPECT_EQ(db->select("SELECT id FROM hosts ORDER BY id", Json::array()), (Json{{{"id", "h1"}}}));
  // The schema's own steps still run their transactions.
  EXPECT_EQ(db->migrate({{1, "hosts", ""}, {2, "more", "CREATE TABLE more (x);"}}), (std::vector<std::int64_t>{2}));
}

// The start-up preload runs beside the windows: a page's first call waits for the
// migrated database instead of finding it missing, and a broken file is reported.
TEST(SqlStorePreload, CallsWaitForTheMigratedDatabaseAndFailuresAreReported) {
  TempDir dir;
  // A name such as "sqlite:app.db" stands for the file app.db in this folder.
  shell::SqlStore store(dir.path());
  // Comes before preload, so that the schema steps are known when the database is opened.
  store.add_migrations("sqlite:app.db", app::app_migrations());
  std::filesystem::create_directory(dir.path() / "broken.db");  // a folder cannot be opened as a database
  std::vector<std::string> failures;
  store.preload({"sqlite:app.db", "sqlite:broken.db"}, [&](const std::exception& e) { failures.push_back(e.what()); });

  auto db = store.loaded("sqlite:app.db");
  // Nine tables, as in a fully migrated file: the handle is given out after the migrations, not
  // just after the open.
  EXPECT_EQ(names_of(*db, "table").size(), 9u);
  EXPECT_EQ(store.load("sqlite:app.db"), db) << "opened once";
  ASSERT_EQ(failures.size(), 1u);
  // A database that failed to open gives an error to its callers too, instead of leaving them
  // waiting.
  EXPECT_THROW(store.loaded("sqlite:broken.db"), SqlError);
}

}  // namespace sql_cases
