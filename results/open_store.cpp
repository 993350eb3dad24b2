/*
 * Opens the store a choice names and returns it wrapped by InBackground, so its tests are written
 * on another thread. KLD_HAVE_STORES selects one of two builds of the same two functions. Without
 * it, StoresMissing gives the reason, which starts the error that OpenStore throws.
 */
#include "results/results_store.h"

#if KLD_HAVE_STORES
#include "results/background_store.h"
#include "results/postgres_store.h"
#include "results/sqlite_store.h"
#endif

namespace kld::results {

#if KLD_HAVE_STORES

std::string StoresMissing() { return {}; }

std::unique_ptr<ResultsStore> OpenStore(const StoreChoice& choice) {
    switch (choice.kind) {
        case StoreChoice::Kind::SQLite:
            return InBackground(OpenSqliteStore(choice.location));
        case StoreChoice::Kind::PostgreSQL:
            return InBackground(OpenPostgresStore(choice.location));
        // None is no error: the caller gets null and must test for it.
        case StoreChoice::Kind::None:
            break;
    }
    return nullptr;
}

#else

std::string StoresMissing() {
    return "this build of kldctl has no results store (it was built without SQLite and "
           "libpq), so it records nothing";
}

std::unique_ptr<ResultsStore> OpenStore(const StoreChoice& choice) {
    if (choice.kind == StoreChoice::Kind::None) {
        return nullptr;
    }
    throw StoreError(StoresMissing() + ". Give --results none, or record with the Linux build.");
}

#endif

}  // namespace kld::results
