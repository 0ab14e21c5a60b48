/*
 * Wraps one SQLite connection and its prepared statements, turning each SQLite failure into a
 * DatabaseError that carries the connection's message. `open` sets up the connection. A recursive
 * mutex guards `exec`, `transaction`, `query_text` and `with_connection`; `prepare` and the
 * Statement methods take no lock, so work of several statements must run inside `transaction` or
 * `with_connection`. Each Statement keeps a pointer to its Database for error reporting, so the
 * Database must outlive its statements.
 */
#include "db/database.hpp"

#include <sys/stat.h>

namespace murvane::service::db {

Database Database::open(const std::filesystem::path& file) {
  sqlite3* handle = nullptr;
  // FULLMUTEX opens the connection in serialized threading mode; NOFOLLOW refuses a path that is a
  // symbolic link.
  const int rc = sqlite3_open_v2(
      file.c_str(), &handle,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW,
      nullptr);
  if (rc != SQLITE_OK) {
    // SQLite may hand back a handle even on failure; its message is the more precise one, and the
    // handle must still be closed.
    std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    sqlite3_close(handle);
    throw DatabaseError("cannot open database '" + file.string() + "': " + message);
  }
  // The database holds signing secrets; keep it (and the WAL and shared-memory
  // files, which SQLite creates with the same mode) private to the owner.
  ::chmod(file.c_str(), S_IRUSR | S_IWUSR);

  Database db(handle);
  sqlite3_extended_result_codes(handle, 1);
  // Waits up to 5000 ms for a lock held by another connection before reporting busy.
  sqlite3_busy_timeout(handle, 5000);
  const auto mode = db.query_text("PRAGMA journal_mode=WAL");
  // Throwing here destroys `db`, which closes the handle.
  if (!mode || *mode != "wal") {
    throw DatabaseError("cannot switch database '" + file.string() + "' to WAL mode");
  }
  // The one connection serves every request: a 64 MiB page cache keeps the
  // hot parts of the tables and the search index out of the read path.
  db.exec("PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-65536;");
  return db;
}

Database::Database(sqlite3* handle) : handle_(handle) {}

// Nulling the source keeps its destructor from closing the handle a second time.
Database::Database(Database&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

Database::~Database() {
  if (handle_) sqlite3_close_v2(handle_);
}

// Reports the connection's most recent error; never returns.
void Database::fail(std::string_view what) const {
  throw DatabaseError(std::string(what) + ": " + sqlite3_errmsg(handle_));
}

void Database::exec(std::string_view sql) {
  std::lock_guard lock(mutex_);
  const std::string text(sql);
  char* error = nullptr;
  // sqlite3_exec runs every statement in the text, separated by semicolons.
  if (sqlite3_exec(handle_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw DatabaseError("SQL failed: " + message);
  }
}

// Compiles only the first statement of `sql`; takes no lock, so the caller must hold the
// connection.
Statement Database::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
      SQLITE_OK) {
    fail("cannot prepare statement");
  }
  return Statement(*this, stmt);
}

void Database::transaction(const std::function<void(Database&)>& work) {
  std::lock_guard lock(mutex_);
  // IMMEDIATE takes the write lock at the start, so contention shows at BEGIN rather than midway.
  // The mutex is recursive, so `exec` can lock it again.
  exec("BEGIN IMMEDIATE");
  try {
    work(*this);
    exec("COMMIT");
  } catch (...) {
    // The rollback's result is ignored so that the original exception is what propagates.
    sqlite3_exec(handle_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

std::optional<std::string> Database::query_text(std::string_view sql) {
  std::lock_guard lock(mutex_);
  // The Statement is declared after the lock, so it is finalised before the lock is released.
  Statement stmt = prepare(sql);
  if (!stmt.step()) return std::nullopt;
  return stmt.column_text(0);
}

Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
  other.stmt_ = nullptr;
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the viewed string may end after the call.
  // Parameter indices start at 1.
  if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK) {
    db_->fail("cannot bind parameter");
  }
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) db_->fail("cannot bind parameter");
  return *this;
}

Statement& Statement::bind_null(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) db_->fail("cannot bind parameter");
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  db_->fail("statement failed");
}

// Steps until done, discarding any rows.
void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  // Clearing the bindings makes any parameter left unbound NULL on the next run.
  sqlite3_clear_bindings(stmt_);
}

std::string Statement::column_text(int index) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  // A NULL column gives an empty string; `column_is_null` tells the two apart.
  if (!text) return {};
  // Copies by byte count, so embedded NUL bytes are kept.
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
}

std::int64_t Statement::column_int(int index) const { return sqlite3_column_int64(stmt_, index); }

bool Statement::column_is_null(int index) const {
  return sqlite3_column_type(stmt_, index) == SQLITE_NULL;
}

}  // namespace murvane::service::db
