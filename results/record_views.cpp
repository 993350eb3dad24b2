/*
 * Turns run records into reports as text, JSON or CSV: a history with one entry a run, and yields
 * with one entry a script. Yields reduces the runs to counts, and YieldReport prints those counts
 * and works out the percentages. Record text goes through Json or Csv in those two formats, so
 * that its bytes cannot break the document. The runs must come newest first, because Yields tells
 * a unit's first run from its latest by position alone.
 */
#include "results/record_views.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "text_util/printable_text.h"

namespace kld::results {
namespace {

// The tests most failed that a yield names.
constexpr std::size_t kFailedNamed = 5;

// A JSON string, whatever bytes the record holds: a byte that is not UTF-8 stands as the
// character of its value, so the document stays valid.
std::string Json(std::string_view text) {
    std::string quoted = "\"";
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::optional<Utf8Character> character = LeadingCharacter(text.substr(pos));
        const char32_t code = character ? character->code : static_cast<unsigned char>(text[pos]);
        const std::size_t length = character ? character->length : 1;
        if (code == '"' || code == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(code);
        } else if (code < 0x20 || !character) {
            // Room for the backslash, the u, four digits and the final zero. The code is below
            // 0x20 or a single byte, so four digits are enough.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
            quoted += escape;
        } else {
            quoted += text.substr(pos, length);
        }
        pos += length;
    }
    return quoted + '"';
}

// A CSV field as RFC 4180 quotes it.
std::string Csv(std::string_view text) {
    // Only a comma, a quote or a line break calls for quoting. Quotes inside are doubled: 5" bolt
    // becomes "5"" bolt".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c == '"' ? "\"\"" : std::string(1, c);
    }
    return quoted + '"';
}

// The text history parts its columns by spaces alone, so an empty field would vanish and the next
// would seem to take its place.
std::string Shown(std::string_view text) { return text.empty() ? "-" : ControlsEscaped(text); }

// Names keep the order of the tests and are not merged: a test that fails twice in one run is
// listed twice, and Yields counts it twice. Outcomes other than "fail" are left out.
std::vector<std::string> FailedNames(const RunRecord& run) {
    std::vector<std::string> names;
    for (const TestRecord& test : run.tests) {
        if (test.outcome == "fail") {
            names.push_back(test.name);
        }
    }
    return names;
}

std::string Joined(const std::vector<std::string>& texts, std::string_view between) {
    std::string joined;
    for (const std::string& text : texts) {
        joined += (joined.empty() ? "" : std::string(between)) + text;
    }
    return joined;
}

// An empty end or answer becomes null, while the other fields stay "" when empty.
std::string RunJson(const RunRecord& run) {
    std::string json =
        "{\"unit\": " + Json(run.unit) + ", \"station\": " + Json(run.station) +
        ", \"script\": " + Json(run.script) + ", \"script_sha256\": " + Json(run.scriptSha256) +
        ", \"port\": " + Json(run.port) + ", \"drivers\": " + std::to_string(run.drivers) +
        ", \"version\": " + Json(run.version) + ", \"started\": " + Json(run.started) +
        ", \"ended\": " + (run.ended.empty() ? "null" : Json(run.ended)) +
        ", \"outcome\": " + Json(run.outcome) + ", \"tests\": [";
    for (std::size_t i = 0; i < run.tests.size(); ++i) {
        const TestRecord& test = run.tests[i];
        json += std::string(i == 0 ? "" : ", ") + "{\"name\": " + Json(test.name) +
                ", \"outcome\": " + Json(test.outcome) + ", \"expected\": " + Json(test.expected) +
                ", \"got\": " + Json(test.got) + ", \"line\": " + std::to_string(test.line) +
                ", \"answer\": " + (test.answer.empty() ? "null" : Json(test.answer)) + "}";
    }
    return json + "]}";
}

std::string Percent(int part, int whole) {
    char text[16];
    // 100.0 makes the division a floating one: 2 of 3 gives 66.7. A whole of zero gives 0.0
    // instead of a division by zero. The text has no percent sign, so that JSON can take it as a
    // number.
    std::snprintf(text, sizeof text, "%.1f", whole == 0 ? 0.0 : 100.0 * part / whole);
    return text;
}

}  // namespace

// The match is exact, so "JSON" is refused; nullopt leaves the error message to the caller.
std::optional<Format> ParseFormat(std::string_view text) {
    if (text == "text") {
        return Format::Text;
    }
    if (text == "json") {
        return Format::Json;
    }
    if (text == "csv") {
        return Format::Csv;
    }
    return std::nullopt;
}

std::string HistoryReport(const std::vector<RunRecord>& runs, Format format) {
    std::string report;
    switch (format) {
        case Format::Json:
            report = "[";
            for (std::size_t i = 0; i < runs.size(); ++i) {
                report += (i == 0 ? "\n  " : ",\n  ") + RunJson(runs[i]);
            }
            // No runs give "[]", still a valid document. The closing bracket gets a line of its
            // own only after entries.
            return report + (runs.empty() ? "]\n" : "\n]\n");
        case Format::Csv:
            report = "started,unit,station,script,outcome,failed\n";
            for (const RunRecord& run : runs) {
                report += Csv(run.started) + ',' + Csv(run.unit) + ',' + Csv(run.station) + ',' +
                          Csv(run.script) + ',' + Csv(run.outcome) + ',' +
                          Csv(Joined(FailedNames(run), "; ")) + '\n';
            }
            return report;
        case Format::Text:
            for (const RunRecord& run : runs) {
                std::vector<std::string> failed;
                for (const std::string& name : FailedNames(run)) {
                    // Escaped one by one, since control characters in a name could otherwise break
                    // the report's one line a run.
                    failed.push_back(ControlsEscaped(name));
                }
                report += run.started + "  " + Shown(run.unit) + "  " + Shown(run.station) + "  " +
                          Shown(run.script) + "  " + run.outcome +
                          (failed.empty() ? "" : "  failed: " + Joined(failed, ", ")) + '\n';
            }
            // Only the text form says so in words; JSON and CSV keep their shape for the programs
            // that read them.
            return report.empty() ? "No runs on record match.\n" : report;
    }
    return report;
}

std::vector<ScriptYield> Yields(const std::vector<RunRecord>& runs) {
    // The pointers lead into `runs`, which outlives the tallies. Failures are counted over all the
    // runs tallied, repeats of a unit included.
    struct Tally {
        std::map<std::string, const RunRecord*> first;   // unit: its oldest run
        std::map<std::string, const RunRecord*> latest;  // unit: its newest run
        std::map<std::string, int> failures;
    };
    std::map<std::string, Tally> scripts;
    for (const RunRecord& run : runs) {  // newest first
        // A run without a unit cannot be counted towards one, and a run still going has no result
        // yet.
        if (run.unit.empty() || run.outcome == "running") {
            continue;
        }
        Tally& tally = scripts[run.script];
        // Assignment overwrites, so the last run seen, the oldest, stays; emplace keeps what is
        // there, so the newest stays. A unit that failed and then passed has the failure in
        // `first` and the pass in `latest`.
        tally.first[run.unit] = &run;
        tally.latest.emplace(run.unit, &run);
        for (const std::string& name : FailedNames(run)) {
            ++tally.failures[name];
        }
    }
    std::vector<ScriptYield> yields;
    for (const auto& [script, tally] : scripts) {
        // Both maps hold the same units, so either size would do. If unit A fails, then passes,
        // and unit B passes once, there are 2 units, 1 first pass and 2 final passes: 50.0 and
        // 100.0 percent.
        ScriptYield yield{script, static_cast<int>(tally.first.size()), 0, 0, {}};
        for (const auto& [unit, run] : tally.first) {
            yield.firstPass += run->outcome == "pass" ? 1 : 0;
        }
        for (const auto& [unit, run] : tally.latest) {
            yield.finalPass += run->outcome == "pass" ? 1 : 0;
        }
        yield.failedMost.assign(tally.failures.begin(), tally.failures.end());
        // The map hands the names over in alphabetical order, and a stable sort keeps it among
        // equal counts: a 2, b 2, c 3 becomes c, a, b.
        std::stable_sort(yield.failedMost.begin(), yield.failedMost.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        // The minimum matters: resizing a shorter list to five would fill it up with nameless
        // entries.
        yield.failedMost.resize(std::min(yield.failedMost.size(), kFailedNamed));
        yields.push_back(std::move(yield));
    }
    return yields;
}

std::string YieldReport(const std::vector<ScriptYield>& yields, Format format) {
    std::string report;
    switch (format) {
        case Format::Json:
            report = "[";
            for (std::size_t i = 0; i < yields.size(); ++i) {
                const ScriptYield& y = yields[i];
                report +=
                    std::string(i == 0 ? "\n  " : ",\n  ") + "{\"script\": " + Json(y.script) +
                    ", \"units\": " + std::to_string(y.units) +
                    ", \"first_pass\": " + std::to_string(y.firstPass) +
                    ", \"first_pass_yield\": " + Percent(y.firstPass, y.units) +
                    ", \"final_pass\": " + std::to_string(y.finalPass) +
                    ", \"final_yield\": " + Percent(y.finalPass, y.units) + ", \"failed_most\": [";
                for (std::size_t t = 0; t < y.failedMost.size(); ++t) {
                    report += std::string(t == 0 ? "" : ", ") +
                              "{\"name\": " + Json(y.failedMost[t].first) +
                              ", \"failures\": " + std::to_string(y.failedMost[t].second) + "}";
                }
                report += "]}";
            }
            return report + (yields.empty() ? "]\n" : "\n]\n");
        case Format::Csv:
            report =
                "script,units,first_pass,first_pass_yield,final_pass,final_yield,failed_most\n";
            for (const ScriptYield& y : yields) {
                std::vector<std::string> failed;
                for (const auto& [name, count] : y.failedMost) {
                    // The count goes into the text, as in "name (3)", because a CSV row has one
                    // field for the whole list.
                    failed.push_back(name + " (" + std::to_string(count) + ")");
                }
                report += Csv(y.script) + ',' + std::to_string(y.units) + ',' +
                          std::to_string(y.firstPass) + ',' + Percent(y.firstPass, y.units) + ',' +
                          std::to_string(y.finalPass) + ',' + Percent(y.finalPass, y.units) + ',' +
                          Csv(Joined(failed, "; ")) + '\n';
            }
            return report;
        case Format::Text:
            for (const ScriptYield& y : yields) {
                report += Shown(y.script) + ": " + std::to_string(y.units) +
                          (y.units == 1 ? " unit" : " units") + ", first-pass yield " +
                          Percent(y.firstPass, y.units) + " % (" + std::to_string(y.firstPass) +
                          "), final yield " + Percent(y.finalPass, y.units) + " % (" +
                          std::to_string(y.finalPass) + ")\n";
                for (const auto& [name, count] : y.failedMost) {
                    report += "  failed " + std::to_string(count) +
                              (count == 1 ? " time:  " : " times: ") + ControlsEscaped(name) + '\n';
                }
            }
            // Runs may be on record and still give no yield, when they name no unit or have not
            // ended.
            return report.empty() ? "No runs of a named unit on record match.\n" : report;
    }
    return report;
}

}  // namespace kld::results
