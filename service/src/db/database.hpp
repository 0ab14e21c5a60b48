#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace murvane::service::db {

class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Statement;

// One SQLite connection in WAL mode with foreign keys and a busy timeout.
// The connection is shared by the request threads; `transaction` serialises
// whole units of work so that statements of two requests never interleave
// inside one transaction.
class Database {
 public:
  static Database open(const std::filesystem::path& file);

  Database(Database&& other) noexcept;
  Database& operator=(Database&&) = delete;
  Database(const Database&) = delete;
  ~Database();

  // Runs one or more statements that take no parameters.
  void exec(std::string_view sql);
  Statement prepare(std::string_view sql);

  // Runs `work` inside BEGIN IMMEDIATE ... COMMIT; rolls back and rethrows
  // when it throws.
  void transaction(const std::function<void(Database&)>& work);

  // Runs `work` while holding the connection, for reads made of several
  // statements that must not see another thread's transaction half-done.
  template <typename Work>
  auto with_connection(Work&& work) {
    std::lock_guard lock(mutex_);
    return work(*this);
  }

  // First column of the first row, as text; nothing when there is no row.
  std::optional<std::string> query_text(std::string_view sql);

  sqlite3* handle() const { return handle_; }

 private:
  explicit Database(sqlite3* handle);
  [[noreturn]] void fail(std::string_view what) const;

  sqlite3* handle_;
  std::recursive_mutex mutex_;
  friend class Statement;
};

class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, std::int64_t value);
  Statement& bind_null(int index);

  // Advances to the next row; false when the statement is done.
  bool step();
  // Runs a statement that returns no rows.
  void run();
  void reset();

  std::string column_text(int index) const;
  std::int64_t column_int(int index) const;
  bool column_is_null(int index) const;

 private:
  friend class Database;
  Statement(Database& db, sqlite3_stmt* stmt) : db_(&db), stmt_(stmt) {}

  Database* db_;
  sqlite3_stmt* stmt_;
};

}  // namespace murvane::service::db
