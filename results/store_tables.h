/*
 * Holds the SQL for making, writing and reading the store, each statement as a SQLite and a
 * PostgreSQL text side by side. A store picks its dialect's member, binds values by number and
 * reads columns by position, so the two texts of a pair must agree in both. The error for a store
 * with too new a schema is here as well.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "results/results_store.h"

// The tables both stores keep, and every statement on them, in each one's dialect. Values
// are always bound, never written into the text.
namespace kld::results {

// Placeholders are ?1 in one dialect and $1 in the other, and the same number stands for the same
// value in both.
struct Sql {
    std::string_view sqlite;
    std::string_view postgres;
};

// Run in array order: `tests` refers to `runs`, and the index needs `tests`.
struct Tables {
    std::array<std::string_view, 4> sqlite;
    std::array<std::string_view, 4> postgres;
};

// `ended` is the one column that may be NULL, which marks a run without an end. The index serves
// the lookup of tests made for each run read. These texts run only on a store without a
// store_version table, so a change here does not reach stores already made.
inline constexpr Tables kMakeTables = {
    {"CREATE TABLE store_version (version INTEGER NOT NULL)",
     "CREATE TABLE runs (id INTEGER PRIMARY KEY AUTOINCREMENT, unit TEXT NOT NULL, station TEXT "
     "NOT NULL, script TEXT NOT NULL, script_sha256 TEXT NOT NULL, port TEXT NOT NULL, drivers "
     "INTEGER NOT NULL, version TEXT NOT NULL, started TEXT NOT NULL, ended TEXT, outcome TEXT "
     "NOT NULL)",
     "CREATE TABLE tests (id INTEGER PRIMARY KEY AUTOINCREMENT, run_id INTEGER NOT NULL "
     "REFERENCES runs(id), name TEXT NOT NULL, outcome TEXT NOT NULL, expected TEXT NOT NULL, "
     "got TEXT NOT NULL, line INTEGER NOT NULL, answer TEXT NOT NULL)",
     "CREATE INDEX tests_of_run ON tests (run_id)"},
    {"CREATE TABLE store_version (version INTEGER NOT NULL)",
     "CREATE TABLE runs (id BIGSERIAL PRIMARY KEY, unit TEXT NOT NULL, station TEXT NOT NULL, "
     "script TEXT NOT NULL, script_sha256 TEXT NOT NULL, port TEXT NOT NULL, drivers INTEGER NOT "
     "NULL, version TEXT NOT NULL, started TEXT NOT NULL, ended TEXT, outcome TEXT NOT NULL)",
     "CREATE TABLE tests (id BIGSERIAL PRIMARY KEY, run_id BIGINT NOT NULL REFERENCES runs(id), "
     "name TEXT NOT NULL, outcome TEXT NOT NULL, expected TEXT NOT NULL, got TEXT NOT NULL, line "
     "INTEGER NOT NULL, answer TEXT NOT NULL)",
     "CREATE INDEX tests_of_run ON tests (run_id)"},
};

// Gives one row, with 0 for a store whose tables are still to be made. PostgreSQL looks only in
// the current schema, so a table of the same name in another one does not count.
inline constexpr Sql kSchemaExists = {
    "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'store_version'",
    "SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = current_schema() AND "
    "tablename = 'store_version'"};
// Gives one row even when the table is empty, with NULL as the version.
inline constexpr Sql kSelectVersion = {"SELECT max(version) FROM store_version",
                                       "SELECT max(version) FROM store_version"};
inline constexpr Sql kInsertVersion = {"INSERT INTO store_version (version) VALUES (?1)",
                                       "INSERT INTO store_version (version) VALUES ($1)"};
// PostgreSQL hands back the new key through RETURNING; the SQLite text has none, and its store
// asks the connection for the last rowid. The casts fix the type the server reads a parameter as.
inline constexpr Sql kInsertRun = {
    "INSERT INTO runs (unit, station, script, script_sha256, port, drivers, version, started, "
    "outcome) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
    "INSERT INTO runs (unit, station, script, script_sha256, port, drivers, version, started, "
    "outcome) VALUES ($1, $2, $3, $4, $5, $6::integer, $7, $8, $9) RETURNING id"};
// The run's key comes first here, but last in kFinishRun.
inline constexpr Sql kInsertTest = {
    "INSERT INTO tests (run_id, name, outcome, expected, got, line, answer) VALUES (?1, ?2, ?3, "
    "?4, ?5, ?6, ?7)",
    "INSERT INTO tests (run_id, name, outcome, expected, got, line, answer) VALUES ($1::bigint, "
    "$2, $3, $4, $5, $6::integer, $7)"};
// `ended` and `outcome` change in one statement, so no reader sees a run with an end time and its
// old outcome.
inline constexpr Sql kFinishRun = {
    "UPDATE runs SET ended = ?1, outcome = ?2 WHERE id = ?3",
    "UPDATE runs SET ended = $1, outcome = $2 WHERE id = $3::bigint"};
// An empty filter value lets every run through; a limit below 0 (SQLite) or null
// (PostgreSQL) too.
inline constexpr Sql kSelectRuns = {
    "SELECT id, unit, station, script, script_sha256, port, drivers, version, started, "
    "coalesce(ended, ''), outcome FROM runs WHERE (?1 = '' OR unit = ?1) AND (?2 = '' OR script "
    "= ?2) AND (?3 = '' OR started >= ?3) ORDER BY started DESC, id DESC LIMIT ?4",
    "SELECT id, unit, station, script, script_sha256, port, drivers, version, started, "
    "coalesce(ended, ''), outcome FROM runs WHERE ($1 = '' OR unit = $1) AND ($2 = '' OR script "
    "= $2) AND ($3 = '' OR started >= $3) ORDER BY started DESC, id DESC LIMIT $4::bigint"};
// Ids rise as tests are inserted, so this order is the one they were recorded in. The SQLite store
// reads these six columns by position, 0 to 5.
inline constexpr Sql kSelectTests = {
    "SELECT name, outcome, expected, got, line, answer FROM tests WHERE run_id = ?1 ORDER BY id",
    "SELECT name, outcome, expected, got, line, answer FROM tests WHERE run_id = $1::bigint "
    "ORDER BY id"};

// A store made by a newer version of kldctl, whose tables this one may not read right.
class NewerStore : public StoreError {
public:
    // The text starts with a verb because whoever catches it puts the store's name in front. As a
    // StoreError it also reaches handlers of that type, so one meant for it must come before them.
    explicit NewerStore(std::int64_t found)
        : StoreError("was made by a newer kldctl (its tables are of version " +
                     std::to_string(found) + ", this kldctl knows " +
                     std::to_string(kSchemaVersion) +
                     "); it is left as it is. Record with that kldctl or a newer one, or give "
                     "--results another store.") {}
};

}  // namespace kld::results
