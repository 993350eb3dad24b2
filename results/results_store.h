#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The record of tested units: every run of a script, the unit it tested, where and how it
// ended, and each expectation's verdict. One small interface; a station's SQLite file and a
// line's PostgreSQL server sit behind it, chosen by the text the user gives (--results).
// No Qt.
namespace kld::results {

// The schema a store made by this version carries; a store with a newer one is refused,
// never altered.
inline constexpr int kSchemaVersion = 1;

// As much of a store's file name or URI as a message shows.
inline constexpr std::size_t kStoreNameLimit = 200;

// Outcomes of a run: pass, fail, error (it could not start or finish), interrupted (a
// signal), and running while it is under way (also what a run killed outright leaves).
// Outcomes of a test: pass, fail, skip.
struct TestRecord {
    std::string name;
    std::string outcome;
    std::string expected;
    std::string got;
    int line = 0;
    std::string answer;  // how the operator answered, where one did
};

struct RunRecord {
    std::string unit;
    std::string station;
    std::string script;
    std::string scriptSha256;
    std::string port;
    int drivers = 0;
    std::string version;  // kldctl's
    std::string started;  // UTC: "2026-12-17T10:40:05Z"
    std::string ended;    // empty while running
    std::string outcome;
    std::vector<TestRecord> tests;
};

// What `history` and `yield` read: each empty or unset means any.
struct RunFilter {
    std::string unit;
    std::string script;
    std::string since;  // a date or time as runs are stamped: "2026-12-17", "2026-12-17T10:00"
    std::optional<int> limit;
};

// A store that cannot be reached, read or written; the text says what, why and the fix.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ResultsStore {
public:
    virtual ~ResultsStore() = default;

    // The store as messages name it, never with a password: "the SQLite file
    // /home/u/.local/state/kld-testbench/results.sqlite", "the PostgreSQL database
    // postgresql://line@db/tests".
    virtual std::string Name() const = 0;
    // Puts a run on record with its outcome "running" and no tests; gives its key.
    virtual std::int64_t Begin(const RunRecord& run) = 0;
    // Adds the next tests of run `key`, all or none (a store may queue them and write them
    // later; then this throws once an earlier write failed, and Finish waits for them).
    virtual void AddTests(std::int64_t key, const std::vector<TestRecord>& tests) = 0;
    // The run's end: when, and its outcome.
    virtual void Finish(std::int64_t key, const std::string& ended, const std::string& outcome) = 0;
    // The runs the filter lets through, newest first, each with its tests in order.
    virtual std::vector<RunRecord> Runs(const RunFilter& filter) = 0;
};

// What a --results text names.
struct StoreChoice {
    enum class Kind { None, SQLite, PostgreSQL };
    Kind kind = Kind::None;
    std::string location;  // the SQLite file, or the PostgreSQL connection URI
};
StoreChoice ChooseStore(const std::string& text);

// A PostgreSQL connection URI as it may be shown: without the password, wherever it stands
// (user:password@, or a password=... parameter).
std::string WithoutPassword(const std::string& uri);

// Whether this build has the stores it names (the Windows build has none); why not when not.
std::string StoresMissing();

// Opens the store, making its tables on first use. Throws StoreError when it cannot be
// reached, read or written, or was made by a newer version.
std::unique_ptr<ResultsStore> OpenStore(const StoreChoice& choice);

}  // namespace kld::results
