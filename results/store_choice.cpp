/*
 * Sorts a --results text into no store, a PostgreSQL URI or a SQLite file by its start alone,
 * without touching disk or network, and strips the password from a URI for messages.
 */
#include <string_view>

#include "results/results_store.h"

namespace kld::results {

StoreChoice ChooseStore(const std::string& text) {
    if (text == "none") {
        return {StoreChoice::Kind::None, {}};
    }
    if (text.starts_with("postgresql://") || text.starts_with("postgres://")) {
        return {StoreChoice::Kind::PostgreSQL, text};
    }
    // Whatever matched nothing above is a file name, even "None" or an empty text, since the
    // comparisons are exact.
    return {StoreChoice::Kind::SQLite, text};
}

std::string WithoutPassword(const std::string& uri) {
    std::string shown = uri;
    // user:password@host: the password runs from the first ':' after the scheme to the '@'
    // that ends the user part.
    const std::size_t scheme = shown.find("://");
    if (scheme != std::string::npos) {
        const std::size_t authority = scheme + 3;
        const std::size_t end = shown.find_first_of("/?", authority);
        const std::size_t at = shown.rfind('@', end == std::string::npos ? shown.size() : end);
        if (at != std::string::npos && at >= authority) {
            const std::size_t colon = shown.find(':', authority);
            // A colon after the '@' belongs to the port and stays.
            if (colon != std::string::npos && colon < at) {
                shown.erase(colon, at - colon);
            }
        }
    }
    // password=... among the parameters.
    const std::size_t query = shown.find('?');
    if (query == std::string::npos) {
        return shown;
    }
    std::string kept;
    // A view into `shown`, which must stay unchanged until the loop ends.
    std::string_view parameters = std::string_view(shown).substr(query + 1);
    while (!parameters.empty()) {
        const std::size_t amp = parameters.find('&');
        const std::string_view parameter = parameters.substr(0, amp);
        if (!parameter.starts_with("password=")) {
            kept.append(kept.empty() ? "" : "&").append(parameter);
        }
        parameters =
            amp == std::string_view::npos ? std::string_view() : parameters.substr(amp + 1);
    }
    // "?a=1&password=pw&b=2" becomes "?a=1&b=2"; with nothing kept, the '?' goes as well.
    shown.erase(query);
    if (!kept.empty()) {
        shown.append("?").append(kept);
    }
    return shown;
}

}  // namespace kld::results
