/*
 * Checks the options after sim: in both directions, from text to wiring and from wiring to text,
 * along with the refusals and the help lines. Parsing goes through the general port request, so an
 * error raised for an option reaches the test as it would reach a caller. The ranges appear in the
 * parser's messages and in the help, and both are compared here.
 */
#include "ports/sim_kind.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "chain_sim/chain_wiring.h"
#include "ports/port_request.h"

namespace kld {
namespace {

using sim::ChainWiring;

// The wiring a sim: text asks for, given what follows the colon.
ChainWiring Wiring(const std::string& options) {
    return ParsePortRequest("sim:" + options).simWiring;
}

TEST(SimKindOptions, ReadAsWrittenAndWrittenBack) {
    // Fields left out of a designated initializer keep their defaults, so each row states only
    // what its text sets, and an empty text means the default wiring. The texts list drivers,
    // broken-after and dout in that order because they are also compared with the writer's output.
    // In the last row the break lies beyond the single driver: each option is checked against its
    // own range, not against the others.
    const struct {
        const char* text;
        ChainWiring wiring;
    } cases[] = {
        {"", {}},
        {"drivers=5", {.drivers = 5}},
        {"drivers=32", {.drivers = 32}},
        {"broken-after=0", {.brokenAfter = 0}},
        {"dout=open", {.doutOpen = true}},
        {"drivers=5,broken-after=3", {.drivers = 5, .brokenAfter = 3}},
        {"drivers=1,broken-after=31,dout=open",
         {.drivers = 1, .brokenAfter = 31, .doutOpen = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Wiring(c.text), c.wiring);
        EXPECT_EQ(sim::ChainWiringText(c.wiring), c.text);
    }
    // Any order reads the same.
    EXPECT_EQ(Wiring("dout=open,drivers=2"), (ChainWiring{.drivers = 2, .doutOpen = true}));
}

TEST(SimKindOptions, RefusedWithTheOptionAndTheFormsAccepted) {
    // The bounds are probed from outside: 0 and 33 for drivers, -1 for broken-after. Trailing
    // characters spoil a number, so 5x is not read as 5. Two commas in a row enclose an empty
    // option, which is refused even though an entirely empty text is accepted.
    const struct {
        const char* text;
        const char* named;
    } cases[] = {
        {"drivers=0", "\"drivers=0\" needs a whole number from 1 to 32"},
        {"drivers=33", "\"drivers=33\" needs a whole number from 1 to 32"},
        {"drivers=5x", "\"drivers=5x\" needs a whole number"},
        {"drivers=", "\"drivers=\" needs a whole number"},
        {"broken-after=-1", "\"broken-after=-1\" needs a whole number from 0 to 31"},
        {"dout=closed", "\"dout=closed\" knows only the value open"},
        {"drivers", "\"drivers\" has no value"},
        {"drivers=3,,dout=open", "\"\" has no value"},
        {"length=3", "\"length=3\" is not known"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            Wiring(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.named), std::string::npos) << message;
            // Whatever was wrong, the message must also list the accepted options with their
            // ranges.
            EXPECT_NE(message.find("drivers=N (1 to 32), broken-after=K (0 to 31) and dout=open"),
                      std::string::npos)
                << message;
        }
    }
}

// The lines are built from the options; they read as written here, to the column.
TEST(SimKindHelp, NamesEveryOptionWithinTheHelpColumns) {
    // Compared as one exact string, including the padding and line breaks, so a longer option text
    // or a new range that shifts the wrapping needs this literal updated too.
    EXPECT_EQ(SimKind().help,
              "  sim:OPTIONS             the simulated chain wired on its own: drivers=N (1 to\n"
              "                          32), broken-after=K (the link after driver K broken),\n"
              "                          dout=open, combined with commas\n");
}

}  // namespace
}  // namespace kld
