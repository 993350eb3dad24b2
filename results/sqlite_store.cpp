/*
 * Keeps the record of runs in one SQLite file, over a single connection held as long as the store
 * object lives. Opening it settles links, switches the file to WAL and makes or checks the tables
 * before any run is taken. Each write then goes through Written, in a transaction of its own,
 * while Runs reads inside one transaction. Statement and Execute throw SQLite's bare reason, and
 * the layer above catches it, rolls back where a transaction may be open, and throws again with
 * the store's name in front.
 */
#include "results/sqlite_store.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "file_paths/file_paths.h"
#include "results/store_tables.h"
#include "text_util/printable_text.h"

namespace kld::results {
namespace {

// Serves twice: as SQLite's own busy timeout and as the deadline of the retry loop in
// UseWriteAheadLog, which that timeout does not cover.
constexpr int kBusyMilliseconds = 30'000;
// Starts with a space because it is appended right after the full stop of a reason.
constexpr std::string_view kFix =
    " Give --results a SQLite file in a folder you may write, a PostgreSQL URI, or none to "
    "record nothing.";

// One prepared statement, its values bound by position from 1.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql) : db_(db) {
        // The length is passed along, so `sql` needs no terminating zero. On failure SQLite leaves
        // the statement null, so throwing here, where the destructor will not run, leaks nothing.
        if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_,
                               nullptr) != SQLITE_OK) {
            throw StoreError(sqlite3_errmsg(db));
        }
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // SQLITE_TRANSIENT makes SQLite copy the text, so the argument may be a temporary. An empty
    // string is bound as '' and not as NULL, which the NOT NULL columns and the `?1 = ''` tests of
    // the filter rely on.
    Statement& Bind(int index, const std::string& text) {
        sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int index, std::int64_t number) {
        sqlite3_bind_int64(statement_, index, number);
        return *this;
    }
    // Steps once: whether a row came.
    bool Step() {
        const int result = sqlite3_step(statement_);
        if (result != SQLITE_ROW && result != SQLITE_DONE) {
            throw StoreError(sqlite3_errmsg(db_));
        }
        return result == SQLITE_ROW;
    }
    // For statements whose rows, if any, are of no interest. The reset is what lets the caller
    // bind and run the statement again: SQLite refuses a bind on one that was stepped and not
    // reset.
    void Run() {
        Step();
        Reset();
    }
    void Reset() { sqlite3_reset(statement_); }
    // Columns count from 0, unlike bound values. NULL reads as an empty string, and the length is
    // asked for after the text, so it is that of the UTF-8 form and zero bytes inside are kept.
    std::string Text(int column) const {
        const auto* text = sqlite3_column_text(statement_, column);
        return text == nullptr ? std::string()
                               : std::string(reinterpret_cast<const char*>(text),
                                             sqlite3_column_bytes(statement_, column));
    }
    std::int64_t Number(int column) const { return sqlite3_column_int64(statement_, column); }

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

class SqliteStore final : public ResultsStore {
public:
    // A constructor that throws gets no destructor call, so every failure after the open must
    // close `db_` itself.
    explicit SqliteStore(const std::filesystem::path& file)
        : name_("the SQLite file " + PrintableText(file.string(), kStoreNameLimit)) {
        const PathPlace followed = FollowLinks(file);
        if (!followed.foreignLink.empty()) {
            throw StoreError(name_ + " " + ForeignLinkText(followed) +
                             "; kldctl does not follow it. Remove the link, or choose a file in "
                             "a folder of your own.");
        }
        // The place the rule allowed, opened so that no link planted since is followed.
        const int opened = sqlite3_open_v2(
            followed.place.string().c_str(), &db_,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
        if (opened != SQLITE_OK) {
            // A failed open usually still gives a handle that holds the reason; it is copied
            // before the close frees it. Closing a null handle does nothing.
            const std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw StoreError(name_ + " cannot be opened: " + reason + "." + std::string(kFix));
        }
        sqlite3_busy_timeout(db_, kBusyMilliseconds);
        // The log is folded into the file as it grows, not at every close: a run then costs
        // no wait for the disk, and another station's run does it in its turn.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        try {
            UseWriteAheadLog();
            // In WAL a commit survives a crash of kldctl without waiting for the disk.
            Execute("PRAGMA synchronous=NORMAL");
            // A setting of the connection, not of the file, so each open makes it. It has no
            // effect inside a transaction and so must come before MakeTables begins one.
            Execute("PRAGMA foreign_keys=ON");
            MakeTables();
        } catch (const NewerStore& error) {
            // NewerStore derives from StoreError, so this handler must stand first; the general
            // one would add advice that does not fit.
            sqlite3_close(db_);
            throw StoreError(name_ + " " + error.what());
        } catch (const StoreError& error) {
            sqlite3_close(db_);
            throw StoreError(name_ + " cannot be used: " + error.what() + "." + std::string(kFix));
        }
    }
    ~SqliteStore() override { sqlite3_close(db_); }
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    std::string Name() const override { return name_; }

    // The key is the rowid, which `id INTEGER PRIMARY KEY` stands for. It is read inside the
    // transaction and belongs to this connection, so inserts by other stations cannot change it.
    // `ended` is not bound and stays NULL until Finish.
    std::int64_t Begin(const RunRecord& run) override {
        return Written("put the run on record", [&] {
            Statement insert(db_, kInsertRun.sqlite);
            insert.Bind(1, run.unit).Bind(2, run.station).Bind(3, run.script);
            insert.Bind(4, run.scriptSha256).Bind(5, run.port).Bind(6, std::int64_t{run.drivers});
            insert.Bind(7, run.version).Bind(8, run.started).Bind(9, run.outcome);
            insert.Run();
            return sqlite3_last_insert_rowid(db_);
        });
    }

    void AddTests(std::int64_t key, const std::vector<TestRecord>& tests) override {
        Written("record the tests", [&] {
            Statement insert(db_, kInsertTest.sqlite);
            // One prepared statement serves all the tests, each with all seven values bound anew.
            // Rows go in by list order, so their rising ids keep that order for Runs. A failing
            // row throws, and Written takes back those before it.
            for (const TestRecord& test : tests) {
                insert.Bind(1, key).Bind(2, test.name).Bind(3, test.outcome);
                insert.Bind(4, test.expected).Bind(5, test.got);
                insert.Bind(6, std::int64_t{test.line}).Bind(7, test.answer);
                insert.Run();
            }
            return 0;
        });
    }

    void Finish(std::int64_t key, const std::string& ended, const std::string& outcome) override {
        Written("record the run's end", [&] {
            Statement update(db_, kFinishRun.sqlite);
            update.Bind(1, ended).Bind(2, outcome).Bind(3, key);
            update.Run();
            return 0;
        });
    }

    std::vector<RunRecord> Runs(const RunFilter& filter) override {
        std::vector<RunRecord> runs;
        try {
            // Both selects see one snapshot, so a run that another process is finishing meanwhile
            // cannot show its old outcome with its new tests.
            Execute("BEGIN");
            Statement select(db_, kSelectRuns.sqlite);
            select.Bind(1, filter.unit).Bind(2, filter.script).Bind(3, filter.since);
            // SQLite takes a negative LIMIT as no limit.
            select.Bind(4, std::int64_t{filter.limit.value_or(-1)});
            Statement tests(db_, kSelectTests.sqlite);
            while (select.Step()) {
                RunRecord run = ReadRun(select);
                tests.Bind(1, select.Number(0));
                while (tests.Step()) {
                    run.tests.push_back({tests.Text(0), tests.Text(1), tests.Text(2), tests.Text(3),
                                         static_cast<int>(tests.Number(4)), tests.Text(5)});
                }
                // Needed before the next run's key can be bound.
                tests.Reset();
                runs.push_back(std::move(run));
            }
            Execute("COMMIT");
        } catch (const StoreError& error) {
            // Unchecked, since BEGIN itself may have failed or SQLite may have rolled back
            // already. The reason to report is held in `error`, so this call cannot overwrite it.
            Execute("ROLLBACK", false);
            throw StoreError(name_ + " cannot be read: " + error.what() + ".");
        }
        return runs;
    }

private:
    // The positions follow the column list of kSelectRuns and must change with it. Column 0 is the
    // id, which Runs uses to fetch the tests.
    static RunRecord ReadRun(const Statement& row) {
        RunRecord run;
        run.unit = row.Text(1);
        run.station = row.Text(2);
        run.script = row.Text(3);
        run.scriptSha256 = row.Text(4);
        run.port = row.Text(5);
        run.drivers = static_cast<int>(row.Number(6));
        run.version = row.Text(7);
        run.started = row.Text(8);
        run.ended = row.Text(9);
        run.outcome = row.Text(10);
        return run;
    }

    // With `check` false a failure is passed over, and the message is still freed below.
    void Execute(const std::string& sql, bool check = true) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK && check) {
            std::string reason = message != nullptr ? message : sqlite3_errmsg(db_);
            sqlite3_free(message);
            throw StoreError(reason);
        }
        sqlite3_free(message);
    }

    // The first stations on a new file each turn it to WAL. Doing so takes the file alone,
    // and one that finds another at it is refused at once instead of waiting, since both
    // hold the read lock the other waits for: it asks again until the busy timeout.
    void UseWriteAheadLog() {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyMilliseconds);
        while (true) {
            try {
                Execute("PRAGMA journal_mode=WAL");
                return;
            } catch (const StoreError&) {
                // Only a busy file is worth asking again; any other error is passed on at once,
                // and so is a busy one past the deadline.
                if (sqlite3_errcode(db_) != SQLITE_BUSY ||
                    std::chrono::steady_clock::now() > until) {
                    throw;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // `write` in a transaction of its own, taken at once so that waiting writers queue on
    // the busy timeout instead of failing as a deferred one upgraded late would.
    template <typename Write>
    std::int64_t Written(std::string_view what, Write write) {
        // The result is handed back only after COMMIT succeeds, so Begin never gives a key for a
        // run that was not stored. Statements made inside `write` are finalized before COMMIT or
        // ROLLBACK runs.
        try {
            Execute("BEGIN IMMEDIATE");
            const std::int64_t result = write();
            Execute("COMMIT");
            return result;
        } catch (const StoreError& error) {
            Execute("ROLLBACK", false);
            throw StoreError(name_ + " could not " + std::string(what) + ": " + error.what() + ".");
        }
    }

    // Makes the tables of an empty store; a store of a newer version is left as it is.
    void MakeTables() {
        // Looking for the tables and making them happen under one write lock: of two stations on a
        // new file, the second waits and then finds the first one's tables.
        Execute("BEGIN IMMEDIATE");
        try {
            Statement exists(db_, kSchemaExists.sqlite);
            if (exists.Step() && exists.Number(0) > 0) {
                Statement version(db_, kSelectVersion.sqlite);
                // max() over an empty table gives one row holding NULL, which reads as 0 and
                // passes. With kSchemaVersion at 1, a found 1 is accepted and a found 2 is
                // refused.
                const std::int64_t found = version.Step() ? version.Number(0) : 0;
                if (found > kSchemaVersion) {
                    throw NewerStore(found);
                }
            } else {
                // SQLite creates tables transactionally, so a failure partway leaves none of them
                // behind.
                for (const std::string_view sql : kMakeTables.sqlite) {
                    Execute(std::string(sql));
                }
                Statement version(db_, kInsertVersion.sqlite);
                version.Bind(1, std::int64_t{kSchemaVersion});
                version.Run();
            }
            Execute("COMMIT");
        } catch (const StoreError&) {
            Execute("ROLLBACK", false);
            // Rethrown as it is, so that the constructor can still tell NewerStore from other
            // errors.
            throw;
        }
    }

    std::string name_;
    sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<ResultsStore> OpenSqliteStore(const std::filesystem::path& file) {
    return std::make_unique<SqliteStore>(file);
}

}  // namespace kld::results
