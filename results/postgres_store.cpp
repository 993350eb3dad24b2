/*
 * Keeps runs and their tests in a PostgreSQL database, over one libpq connection that lives as
 * long as the object. Opening connects, then checks or makes the tables. A run then goes through
 * Begin, AddTests and Finish, tied together by the key Begin returns, while Runs reads records
 * back. The inner helpers throw the server's bare reason, and their callers put the store's name
 * and the failed step in front. Calls share the connection without a lock, so they must not
 * overlap.
 */
#include "results/postgres_store.h"

#include <libpq-fe.h>

#include <array>

#include "results/store_tables.h"
#include "text_util/printable_text.h"

namespace kld::results {
namespace {

// Every station takes this lock while it makes the tables, so that two stations' first
// runs do not make them twice.
constexpr std::int64_t kTablesLock = 0x4b4c44'5265'73;
// The server's code for a table that does not exist.
constexpr std::string_view kUndefinedTable = "42P01";
// The name the test insert is prepared under, once per connection.
constexpr const char* kInsertTestName = "kld_insert_test";

// A PGresult is libpq's to free, by PQclear and not by delete; with this deleter it is freed on a
// throw too.
struct ResultClearer {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultClearer>;

// The server's message on one line, as kldctl says it.
std::string Reason(const char* message) {
    std::string reason = message != nullptr ? message : "";
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) {
        reason.pop_back();
    }
    for (char& c : reason) {
        c = c == '\n' ? ' ' : c;
    }
    return ControlsEscaped(reason);
}

class PostgresStore final : public ResultsStore {
public:
    explicit PostgresStore(const std::string& uri)
        : name_("the PostgreSQL database " + PrintableText(WithoutPassword(uri), kStoreNameLimit)) {
        connection_ = PQconnectdb(uri.c_str());
        if (connection_ == nullptr || PQstatus(connection_) != CONNECTION_OK) {
            const std::string reason =
                connection_ != nullptr ? Reason(PQerrorMessage(connection_)) : "out of memory";
            // The reason is copied out first, because its text belongs to the connection. A failed
            // connection must still be finished, and the destructor does not run for a constructor
            // that throws, so the failure paths here close it themselves.
            PQfinish(connection_);
            throw StoreError(name_ + " cannot be reached: " + reason +
                             ". Check the URI, the PG* variables and ~/.pgpass, and that the "
                             "server runs, or give --results none to record nothing.");
        }
        // The server's notices are not kldctl's to print.
        PQsetNoticeProcessor(
            connection_, [](void*, const char*) {}, nullptr);
        try {
            // A newer store is caught apart from other errors, since advice about rights to create
            // tables would not help there.
            MakeTables();
        } catch (const NewerStore& error) {
            PQfinish(connection_);
            throw StoreError(name_ + " " + error.what());
        } catch (const StoreError& error) {
            PQfinish(connection_);
            throw StoreError(name_ + " cannot be used: " + error.what() +
                             ". Give the user rights to create tables in the database, or "
                             "--results none to record nothing.");
        }
    }
    ~PostgresStore() override { PQfinish(connection_); }
    PostgresStore(const PostgresStore&) = delete;
    PostgresStore& operator=(const PostgresStore&) = delete;

    std::string Name() const override { return name_; }

    std::int64_t Begin(const RunRecord& run) override {
        // The parameter list holds only pointers, so a number's text needs a named string that
        // outlives the call.
        const std::string drivers = std::to_string(run.drivers);
        const Result result =
            Written("put the run on record", kInsertRun.postgres,
                    {run.unit.c_str(), run.station.c_str(), run.script.c_str(),
                     run.scriptSha256.c_str(), run.port.c_str(), drivers.c_str(),
                     run.version.c_str(), run.started.c_str(), run.outcome.c_str()});
        // The insert answers with one row whose first column is the new run's key. The run's end
        // and its tests are not sent here; Finish and AddTests bring them.
        return std::stoll(PQgetvalue(result.get(), 0, 0));
    }

    // The tests in one transaction, sent in a pipeline: one round trip to the server. The
    // insert is planned once, not once a test, which halves the server's work.
    void AddTests(std::int64_t key, const std::vector<TestRecord>& tests) override {
        const std::string run = std::to_string(key);
        // PQprepare waits for its answer, which libpq does not allow in pipeline mode, so this
        // comes before the pipeline starts. The flag is set only after success: a failed
        // preparation is tried again by the next call.
        if (!insertPrepared_) {
            Written("record the tests", PQprepare(connection_, kInsertTestName,
                                                  kInsertTest.postgres.data(), 7, nullptr));
            insertPrepared_ = true;
        }
        if (PQenterPipelineMode(connection_) != 1) {
            throw Lost("record the tests");
        }
        // From here on `sent` turns false at the first send that fails, and the && then skips all
        // the later ones.
        bool sent =
            PQsendQueryParams(connection_, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
        for (const TestRecord& test : tests) {
            const std::string line = std::to_string(test.line);
            // The order is that of the insert's placeholders. libpq copies the values while
            // sending, so the pointers need not outlast this turn of the loop.
            const std::array<const char*, 7> values = {
                run.c_str(),      test.name.c_str(), test.outcome.c_str(), test.expected.c_str(),
                test.got.c_str(), line.c_str(),      test.answer.c_str()};
            sent = sent && PQsendQueryPrepared(connection_, kInsertTestName, 7, values.data(),
                                               nullptr, nullptr, 0) == 1;
        }
        // The sync makes the server answer what was queued and marks where the answers end. After
        // a failed insert the server skips the statements up to the sync, COMMIT included, so a
        // batch is never stored in part.
        sent = sent &&
               PQsendQueryParams(connection_, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) ==
                   1 &&
               PQpipelineSync(connection_) == 1;
        std::string failure = sent ? "" : Reason(PQerrorMessage(connection_));
        // Every answer up to the sync, whatever went wrong on the way.
        while (sent) {
            Result result(PQgetResult(connection_));
            // A null ends one statement, not the pipeline. Two tests give BEGIN, null, insert,
            // null, insert, null, COMMIT, null, and then the sync, which ends the loop.
            if (result == nullptr) {
                continue;  // the end of one statement's answers
            }
            const ExecStatusType status = PQresultStatus(result.get());
            if (status == PGRES_PIPELINE_SYNC) {
                break;
            }
            // The first failure is the cause and is kept. Statements skipped because of it come
            // back as aborted, not as fatal errors.
            if (status == PGRES_FATAL_ERROR && failure.empty()) {
                failure = Reason(PQresultErrorMessage(result.get()));
            }
            // With the connection gone no sync will arrive, and the loop would turn on nulls for
            // ever.
            if (status == PGRES_FATAL_ERROR && PQstatus(connection_) != CONNECTION_OK) {
                break;
            }
        }
        // libpq leaves pipeline mode only when the answers have been read, hence the loop above.
        // Begin, Finish and Runs need the normal mode, as PQexecParams is refused in a pipeline.
        PQexitPipelineMode(connection_);
        if (!failure.empty()) {
            throw StoreError(name_ + " could not record the tests: " + failure + ".");
        }
    }

    void Finish(std::int64_t key, const std::string& ended, const std::string& outcome) override {
        const std::string run = std::to_string(key);
        Written("record the run's end", kFinishRun.postgres,
                {ended.c_str(), outcome.c_str(), run.c_str()});
    }

    std::vector<RunRecord> Runs(const RunFilter& filter) override {
        const std::string limit = filter.limit ? std::to_string(*filter.limit) : "";
        std::vector<RunRecord> runs;
        // The list and the tests are read by separate statements. In one repeatable-read
        // transaction they see the same snapshot, so a run written meanwhile cannot appear half
        // changed.
        Read("BEGIN ISOLATION LEVEL REPEATABLE READ", {});
        // A missing limit is bound as SQL NULL by its null pointer; the three text filters are
        // bound as they are, empty when not set.
        const Result rows = Read(kSelectRuns.postgres,
                                 {filter.unit.c_str(), filter.script.c_str(), filter.since.c_str(),
                                  filter.limit ? limit.c_str() : nullptr});
        for (int row = 0; row < PQntuples(rows.get()); ++row) {
            const auto text = [&rows, row](int column) {
                return std::string(PQgetvalue(rows.get(), row, column));
            };
            // Column 0 is the key, and 1 to 10 fill the record's fields in order. PQgetvalue gives
            // empty text for an SQL NULL, which suits the text fields but would make std::stoi
            // throw.
            RunRecord run{text(1), text(2), text(3), text(4),  text(5), std::stoi(text(6)),
                          text(7), text(8), text(9), text(10), {}};
            const std::string key = text(0);
            // One query a run: twenty runs take 23 statements, with BEGIN, the list and COMMIT.
            const Result tests = Read(kSelectTests.postgres, {key.c_str()});
            for (int test = 0; test < PQntuples(tests.get()); ++test) {
                const auto field = [&tests, test](int column) {
                    return std::string(PQgetvalue(tests.get(), test, column));
                };
                run.tests.push_back(
                    {field(0), field(1), field(2), field(3), std::stoi(field(4)), field(5)});
            }
            runs.push_back(std::move(run));
        }
        Read("COMMIT", {});
        return runs;
    }

private:
    // For libpq calls that return no result to ask. The message is the connection's latest, so
    // this must come before another call on it.
    StoreError Lost(std::string_view what) const {
        return StoreError(name_ + " could not " + std::string(what) + ": " +
                          Reason(PQerrorMessage(connection_)) + ".");
    }

    // One statement with its values bound: the server's answer, not yet checked.
    PGresult* Send(std::string_view sql, const std::vector<const char*>& values) {
        // libpq reads the SQL up to its terminating zero, so `sql` must view a whole literal,
        // never a slice. The last 0 asks for answers as text, which is why numbers are parsed
        // after reading.
        return PQexecParams(connection_, sql.data(), static_cast<int>(values.size()), nullptr,
                            values.data(), nullptr, nullptr, 0);
    }

    // Throws the server's reason when the statement failed.
    Result Checked(PGresult* answer) {
        // Owned before the check, so a throw frees it. A null answer means that libpq got no
        // result at all, and then only the connection has the reason.
        Result result(answer);
        const ExecStatusType status =
            result != nullptr ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            throw StoreError(result != nullptr ? Reason(PQresultErrorMessage(result.get()))
                                               : Reason(PQerrorMessage(connection_)));
        }
        return result;
    }

    Result Execute(std::string_view sql, const std::vector<const char*>& values) {
        return Checked(Send(sql, values));
    }

    // A statement that writes, in a transaction of its own.
    Result Written(std::string_view what, std::string_view sql,
                   const std::vector<const char*>& values) {
        return Written(what, Send(sql, values));
    }

    // Takes an answer already received, so that PQprepare, which does not go through Send, gets
    // the same error text.
    Result Written(std::string_view what, PGresult* answer) {
        try {
            return Checked(answer);
        } catch (const StoreError& error) {
            throw StoreError(name_ + " could not " + std::string(what) + ": " + error.what() + ".");
        }
    }

    Result Read(std::string_view sql, const std::vector<const char*>& values) {
        try {
            return Execute(sql, values);
        } catch (const StoreError& error) {
            // Ends the transaction that Runs opened, so that the connection can be used again. Its
            // own result is dropped: the first error is the one to report.
            PQclear(PQexec(connection_, "ROLLBACK"));
            throw StoreError(name_ + " cannot be read: " + error.what() + ".");
        }
    }

    // Refuses a store made by a newer kldctl, from its version's row.
    static void RefuseNewer(const Result& version) {
        // With no row PQgetvalue gives null, and with an SQL NULL empty text; both pass, as do an
        // equal and an older version.
        const char* found = PQgetvalue(version.get(), 0, 0);
        if (found != nullptr && *found != '\0' && std::stoll(found) > kSchemaVersion) {
            throw NewerStore(std::stoll(found));
        }
    }

    // Most stores have their tables already: their version is read alone, without the
    // lock and the catalog's view, which a fresh server process is slow to answer.
    void MakeTables() {
        // Left unchecked at first, because a missing table is an expected answer and not a
        // failure. On success there is no error code and `code` is null.
        Result version(Send(kSelectVersion.postgres, {}));
        const char* code = PQresultErrorField(version.get(), PG_DIAG_SQLSTATE);
        if (code != nullptr && code == kUndefinedTable) {
            MakeTablesOnce();
            return;
        }
        // release() hands the answer to Checked, which frees it from then on; get() would have it
        // freed twice.
        RefuseNewer(Checked(version.release()));
    }

    // Makes the tables of an empty store, one station at a time; a store of a newer version
    // is left as it is.
    void MakeTablesOnce() {
        const std::string lock = std::to_string(kTablesLock);
        try {
            Execute("BEGIN", {});
            // The lock is the transaction's, so COMMIT or ROLLBACK gives it back.
            Execute("SELECT pg_advisory_xact_lock($1::bigint)", {lock.c_str()});
            const Result exists = Execute(kSchemaExists.postgres, {});
            // Looked up again under the lock: two stations may both have found no table. The first
            // makes them while the second waits, then finds them here and only checks the version.
            if (std::stoll(PQgetvalue(exists.get(), 0, 0)) > 0) {
                RefuseNewer(Execute(kSelectVersion.postgres, {}));
            } else {
                // PostgreSQL makes tables within the transaction, so a failure halfway leaves none
                // behind, and others see the tables only together with their version row.
                for (const std::string_view sql : kMakeTables.postgres) {
                    Execute(sql, {});
                }
                const std::string version = std::to_string(kSchemaVersion);
                Execute(kInsertVersion.postgres, {version.c_str()});
            }
            Execute("COMMIT", {});
        } catch (const StoreError&) {
            PQclear(PQexec(connection_, "ROLLBACK"));
            throw;
        }
    }

    std::string name_;
    PGconn* connection_ = nullptr;
    // A prepared statement lasts as long as its connection, and this object never reconnects, so
    // the flag is never reset.
    bool insertPrepared_ = false;
};

}  // namespace

std::unique_ptr<ResultsStore> OpenPostgresStore(const std::string& uri) {
    return std::make_unique<PostgresStore>(uri);
}

}  // namespace kld::results
