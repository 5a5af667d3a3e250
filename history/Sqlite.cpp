/*
 * Wraps the SQLite C interface so each object owns its resource: SqliteDb a connection, Statement
 * a prepared statement on it, Transaction a BEGIN IMMEDIATE closed by commit or rollback. Failures
 * become SqliteError carrying the primary result code, so callers can tell a full disk or a lock
 * from other errors. Statement and Transaction keep a reference to their SqliteDb, which must
 * outlive them.
 */
#include "history/Sqlite.h"

#include <sqlite3.h>

namespace kestrelon {

SqliteDb::SqliteDb(const std::string& path, bool readOnly) {
  const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                    SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    const std::string what = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    // A failed open can still leave a handle, which holds the message and is closed before
    // throwing.
    sqlite3_close(db_);
    db_ = nullptr;
    // Masking with 0xff reduces an extended code to its primary one.
    throw SqliteError(rc & 0xff, what);
  }
  // With extended codes off, errors from this connection come back as primary codes.
  sqlite3_extended_result_codes(db_, 0);
  // A writer holding the file briefly (a checkpoint) is waited for; longer is "locked".
  sqlite3_busy_timeout(db_, 200);
}

SqliteDb::~SqliteDb() { sqlite3_close_v2(db_); }

void SqliteDb::Exec(const char* sql) { Check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }

void SqliteDb::Check(int rc) const {
  if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
  throw SqliteError(rc & 0xff, sqlite3_errmsg(db_));
}

Statement::Statement(SqliteDb& db, const char* sql) : db_(db) {
  db_.Check(sqlite3_prepare_v2(db.Handle(), sql, -1, &stmt_, nullptr));
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::Bind(int index, std::int64_t value) {
  db_.Check(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
  db_.Check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::BindBlob(int index, std::string_view bytes) {
  db_.Check(sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()),
                              SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::BindNull(int index) {
  db_.Check(sqlite3_bind_null(stmt_, index));
  return *this;
}

bool Statement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Reset before throwing so the statement can be stepped again afterwards.
  sqlite3_reset(stmt_);
  throw SqliteError(rc & 0xff, sqlite3_errmsg(db_.Handle()));
}

void Statement::Run() {
  while (Step()) {
  }
  Reset();
}

void Statement::Reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

std::int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::optional<std::int64_t> Statement::OptionalInt(int column) const {
  if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
  return Int(column);
}

std::string Statement::Text(int column) const {
  const auto* text = sqlite3_column_text(stmt_, column);
  return text ? std::string(reinterpret_cast<const char*>(text),
                            static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
              : std::string();
}

std::string_view Statement::Blob(int column) const {
  const void* data = sqlite3_column_blob(stmt_, column);
  if (!data) return {};
  return {static_cast<const char*>(data), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
}

// IMMEDIATE takes the write lock at the start, so a busy file fails here rather than at the first
// write.
Transaction::Transaction(SqliteDb& db) : db_(db) { db_.Exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  // Called directly rather than through Exec so the destructor never throws; the result is
  // ignored.
  if (open_) sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
  db_.Exec("COMMIT");
  open_ = false;
}

}  // namespace kestrelon
