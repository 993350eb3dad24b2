/*
 * Runs Ieee1284Port against a fake libieee1284 that logs the calls made to it, so that a test can
 * compare the order of find, open, claim, register access, release, close and free. A test sets
 * the fake's answers first, lets a port borrow it, then checks the log or the text of the
 * PortError. A port without a device follows SelectBase and opens at its first access; one given
 * an LptDevice opens in its constructor and stays there. Probe and a later write have to explain a
 * refusal in the same words. Balanced is asked after failures too, since a failed open must give
 * back what it took.
 */
#include "ports/ieee1284_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ports/ieee1284_library.h"
#include "ports/port_request.h"
#include "protocol/wire.h"
#include "tests/support/adapter_cases.h"
#include "tests/support/fake_ieee1284.h"
#include "tests/support/second_user.h"

namespace kld {
namespace {

using testing::ExpectMentions;
using testing::FakeLibrary;
using testing::FakeParport;

using Availability = PortAvailability::Availability;

using Log = std::vector<std::string>;

// The inner scope ends the port's life before the fake's, so the calls made by the destructor land
// in the log and can be checked. They undo the opening in reverse: release against claim, close
// against open, free against find.
TEST(Ieee1284Port, OpensAndClaimsAtFirstWriteThenWritesTheDataRegister) {
    FakeLibrary library;
    {
        Ieee1284Port port(library);
        EXPECT_TRUE(library.log.empty()) << "nothing is opened before the first access";
        port.Write(2);
        port.Write(5);
        // One find, open and claim serve both writes; the second goes straight to the data
        // register.
        EXPECT_EQ(library.log,
                  (Log{"find", "open 378h", "claim 378h", "write 378h 2", "write 378h 5"}));
        library.log.clear();
    }
    EXPECT_EQ(library.log, (Log{"release 378h", "close 378h", "free"}));
    EXPECT_TRUE(library.Balanced());
}

// The port starts at 378h, and 632 is 278h. The old port is released and closed and its list freed
// before the new search begins, so the two ports are not held at the same time. The log is not
// looked at between SelectBase and Write, so the test leaves open which of them lets the old port
// go.
TEST(Ieee1284Port, SwitchingBaseReleasesOnePortAndOpensTheOther) {
    FakeLibrary library;
    Ieee1284Port port(library);
    port.Write(2);
    library.log.clear();
    port.SelectBase(632);
    port.Write(4);
    port.Read();
    EXPECT_EQ(library.log, (Log{"release 378h", "close 378h", "free", "find", "open 278h",
                                "claim 278h", "write 278h 4", "status 278h"}));
    port.Release();
    EXPECT_TRUE(library.Balanced());
    library.log.clear();
    // No SelectBase comes before this write: the base chosen earlier outlives Release, so 278h
    // opens again and not the initial 378h.
    port.Write(2);
    EXPECT_EQ(library.log, (Log{"find", "open 278h", "claim 278h", "write 278h 2"}))
        << "a released port opens again at its next use";
}

// The library gives status lines as levels; a PC's status register shows BUSY inverted.
// DOUT (Paper Out, bit 5) must come out as the level of pin 12 either way.
TEST(Ieee1284Port, StatusReadGivesTheRegisterAsAPcReadsIt) {
    // The register value follows from the lines by flipping BUSY (80h) and dropping the low three
    // bits: (lines ^ 80h) & F8h. For nFault, Select and nAck the lines are 08h + 10h + 40h = 58h,
    // which becomes D8h. For FFh the flip gives 7Fh and the mask 78h.
    struct Case {
        int lines;
        std::uint8_t reg;
    };
    const Case cases[] = {
        {0x00, 0x80},
        {S1284_PERROR, 0xA0},
        {S1284_BUSY, 0x00},
        {S1284_BUSY | S1284_PERROR, 0x20},
        {S1284_NFAULT | S1284_SELECT | S1284_NACK, 0xD8},
        {0xFF, 0x78},  // low bits that the library may leave are not status lines
    };
    FakeLibrary library;
    Ieee1284Port port(library);
    // One port serves all the cases while the fake's lines change under it, so a value kept from
    // an earlier read would fail here.
    for (const Case& c : cases) {
        library.status = c.lines;
        const std::uint8_t read = port.Read();
        EXPECT_EQ(read, c.reg) << "lines " << c.lines;
        // Bit 5 is compared with the line itself and not with the table, so a wrong table entry
        // cannot hide a reversed DOUT.
        EXPECT_EQ((read & 0x20) != 0, (c.lines & S1284_PERROR) != 0) << "lines " << c.lines;
    }
}

TEST(Ieee1284Port, ReadsOfTheOpenPortsOtherRegisters) {
    FakeLibrary library;
    library.data = 0x05;
    library.control = C1284_NINIT;  // nInit high, the three inverted lines low
    Ieee1284Port port(library);
    // The write is there to open and claim the port. Clearing the log afterwards leaves the two
    // register reads alone in it.
    port.Write(5);
    library.log.clear();
    EXPECT_EQ(port.ReadDataRegister(), 0x05);
    // Strobe, AutoFd and SelectIn are inverted between line and register, so their low levels read
    // as ones: 04h for nInit and 0Bh for the three give 0Fh.
    EXPECT_EQ(port.ReadControlRegister(), C1284_NINIT | C1284_INVERTED);
    EXPECT_EQ(library.log, (Log{"data 378h", "control 378h"}));
}

// One way for a port to fail, told as the answers the fake gives during an open. The steps before
// the failing one succeed, so the expected reason can come from that step alone. deviceError is an
// errno value, 0 where the device file is not the trouble.
struct LptFailureCase {
    const char* name;
    std::uint16_t base;
    std::vector<FakeParport> ports;
    int findResult;
    int openResult;
    int deviceError;
    int claimResult;
    Availability availability;
    std::vector<std::string> mentions;  // the port, the reason, the fix
};

// GoogleTest finds this through argument-dependent lookup and prints the case's name in its
// output; without it the struct would appear as raw bytes.
void PrintTo(const LptFailureCase& c, std::ostream* out) { *out << c.name; }

class Ieee1284PortFailure : public ::testing::TestWithParam<LptFailureCase> {};

// Probe runs first, and its reason then serves as the expected text of the write's error. The
// whole text is compared, so a change to the wording on one path alone fails here even if the
// mentions are still present.
TEST_P(Ieee1284PortFailure, ProbeAndAccessNameThePortTheReasonAndTheFix) {
    const LptFailureCase& c = GetParam();
    FakeLibrary library(c.ports);
    library.findResult = c.findResult;
    library.openResult = c.openResult;
    library.deviceError = c.deviceError;
    library.claimResult = c.claimResult;

    const PortAvailability probe = Ieee1284Port::Probe(c.base, library);
    EXPECT_EQ(probe.availability, c.availability);
    for (const std::string& mention : c.mentions) {
        EXPECT_NE(probe.reason.find(mention), std::string::npos)
            << "'" << mention << "' missing from: " << probe.reason;
    }
    EXPECT_TRUE(library.Balanced()) << "a failed attempt leaves nothing open";

    Ieee1284Port port(library);
    // SelectBase stands outside the try block, so it must accept a base that cannot be opened and
    // leave the error to the first access.
    port.SelectBase(c.base);
    try {
        port.Write(2);
        FAIL() << "the write reported no error";
    } catch (const PortError& error) {
        EXPECT_EQ(error.what(), probe.reason);
    }
    // The read must try and fail again: a failed write may not leave the port looking open, and
    // what the second attempt takes must be given back too.
    EXPECT_THROW(port.Read(), PortError);
    EXPECT_TRUE(library.Balanced());
}

// The usual pair of listed ports. LPT1 (378h) is parport0 and LPT2 (278h) is parport1, so a case
// that selects 632 expects /dev/parport1 in its message.
const std::vector<FakeParport> kPorts = {{0x378, "/dev/parport0"}, {0x278, "/dev/parport1"}};
// What the library lists on a PC without the parallel-port drivers: a guess at each legacy
// address, all through /dev/port.
const std::vector<FakeParport> kGuesses = {
    {0x378, "/dev/port", "0x378"}, {0x278, "/dev/port", "0x278"}, {0x3BC, "/dev/port", "0x3bc"}};

// Tells whether a log shows a port being opened or written. Entries such as find or access do not
// count, because looking a port up is allowed even where driving it is refused.
bool Touched(const Log& log) {
    return std::any_of(log.begin(), log.end(), [](const std::string& entry) {
        return entry.starts_with("open") || entry.starts_with("write");
    });
}

// The cases go through the opening in order: the list fails, the list lacks the address, the open
// fails, the claim fails. A list that was read but lacks the address means Absent; a failure at
// any other step means Unusable. After a failed open the errno picks the advice: EACCES leads to
// the lp group, ENOENT to loading ppdev. 3BCh is called "the parallel port 3BCh" because it has
// neither the LPT1 nor the LPT2 name.
INSTANTIATE_TEST_SUITE_P(
    Ieee1284Port, Ieee1284PortFailure,
    ::testing::Values(
        LptFailureCase{
            "ListFails",
            888,
            kPorts,
            E1284_SYS,
            E1284_OK,
            0,
            E1284_OK,
            Availability::Unusable,
            {"LPT1 378h", "could not be read", "E1284_SYS", "modprobe parport_pc ppdev"}},
        LptFailureCase{"NoSuchPort",
                       888,
                       {{0x278, "/dev/parport0"}, {0x3BC, "/dev/parport1"}},
                       E1284_OK,
                       E1284_OK,
                       0,
                       E1284_OK,
                       Availability::Absent,
                       {"LPT1 378h", "no parallel port at 378h",
                        "the system lists /dev/parport0 at 278h, /dev/parport1 at 3BCh", "BIOS"}},
        LptFailureCase{
            "NoPortAtAll",
            632,
            {},
            E1284_OK,
            E1284_OK,
            0,
            E1284_OK,
            Availability::Absent,
            {"LPT2 278h", "the system lists no parallel port", "modprobe parport_pc ppdev"}},
        LptFailureCase{"OtherAddress",
                       0x3BC,
                       kPorts,
                       E1284_OK,
                       E1284_OK,
                       0,
                       E1284_OK,
                       Availability::Absent,
                       {"the parallel port 3BCh"}},
        LptFailureCase{"NoPermission",
                       888,
                       kPorts,
                       E1284_OK,
                       E1284_INIT,
                       EACCES,
                       E1284_OK,
                       Availability::Unusable,
                       {"LPT1 378h", "no permission to use /dev/parport0",
                        "sudo adduser $USER lp, then log in again"}},
        LptFailureCase{"NoDeviceFile",
                       632,
                       kPorts,
                       E1284_OK,
                       E1284_INIT,
                       ENOENT,
                       E1284_OK,
                       Availability::Unusable,
                       {"LPT2 278h", "/dev/parport1 does not exist", "sudo modprobe ppdev"}},
        LptFailureCase{
            "HeldElsewhere",
            888,
            kPorts,
            E1284_OK,
            E1284_OK,
            0,
            E1284_SYS,
            Availability::Unusable,
            {"LPT1 378h", "another driver or program holds the port", "E1284_SYS", "rmmod lp"}}),
    [](const ::testing::TestParamInfo<LptFailureCase>& param) { return param.param.name; });

// Without the parallel-port drivers the library lists guesses at the legacy addresses
// through /dev/port on every PC, with or without a port there. A probe and a write take
// them alike, as absent: the port a window has called unusable is never opened, and
// nothing reaches the I/O address, whoever runs the bench.
TEST(Ieee1284Port, GuessedPortIsNeverOpenedNorWritten) {
    // The same guesses are tried for both kinds of user, because root could in fact get through
    // /dev/port where a user would be stopped by its permissions.
    for (const bool root : {false, true}) {
        SCOPED_TRACE(root ? "root" : "user");
        FakeLibrary library(kGuesses);
        library.root = root;
        const PortAvailability probe = Ieee1284Port::Probe(888, library);
        EXPECT_EQ(probe.availability, Availability::Absent);
        ExpectMentions(probe.reason,
                       {"LPT1 378h cannot be used", "the system lists no parallel port at 378h",
                        "only guesses", "sudo modprobe parport_pc ppdev"});
        // The advice to join a group must be missing exactly when root is true. Both sides are
        // booleans, so the one line checks its presence for a user and its absence for root.
        EXPECT_EQ(probe.reason.find("adduser") == std::string::npos, root) << probe.reason;

        Ieee1284Port port(library);
        try {
            port.Write(wire::kLoadCs);
            // ADD_FAILURE lets the test go on where FAIL would return from it, so the read, the
            // log and the other user are still checked.
            ADD_FAILURE() << "the write reported no error";
        } catch (const PortError& error) {
            EXPECT_EQ(error.what(), probe.reason);
        }
        EXPECT_THROW(port.Read(), PortError);
        // The log has not been cleared since the fake was made, so this covers the probe, the
        // write and the read together.
        EXPECT_FALSE(Touched(library.log)) << ::testing::PrintToString(library.log);
        EXPECT_TRUE(library.Balanced());
    }
}

// A probe goes as far as the claim, since a port held by another program shows itself only there.
// It then gives everything back and writes nothing, so a port can be opened normally afterwards.
TEST(Ieee1284Port, ProbeOfAUsablePortGivesItBack) {
    FakeLibrary library;
    const PortAvailability probe = Ieee1284Port::Probe(888, library);
    EXPECT_EQ(probe.availability, Availability::Usable);
    EXPECT_TRUE(probe.reason.empty());
    EXPECT_EQ(library.log,
              (Log{"find", "open 378h", "claim 378h", "release 378h", "close 378h", "free"}));
}

TEST(Ieee1284Port, PortMadeAvailableAfterAFailureIsFoundAtTheNextWrite) {
    // The empty list has to be passed explicitly, because a fake made without arguments lists a
    // port at 378h.
    FakeLibrary library(std::vector<FakeParport>{});
    Ieee1284Port port(library);
    EXPECT_THROW(port.Write(2), PortError);
    library.SetPorts({{0x378, "/dev/parport0"}});  // the driver has been loaded since
    port.Write(2);
    // Only the last entry is compared, as the log also holds the search of the failed first write.
    // The same port object succeeds here, so a failure must not be remembered.
    EXPECT_EQ(library.log.back(), "write 378h 2");
}

// Through ppdev the library answers E1284_NOTAVAIL when the kernel refuses a register
// access of a claimed port: the device has gone, which the message says with its fix.
// A port that lacks a way to read a register is another matter, with another fix.
TEST(Ieee1284Port, FailedRegisterReadsNameThePortTheReasonAndTheFix) {
    // The library returns register values and error codes through the same int, the errors being
    // negative. A read therefore has to check the sign before it cuts the result down to a byte,
    // or an error would pass for a register value.
    struct Case {
        const char* reg;
        int code;
        std::vector<std::string> mentions;
    };
    const Case cases[] = {
        {"status register",
         E1284_NOTIMPL,
         {"LPT2 278h cannot be used", "its status register could not be read", "E1284_NOTIMPL",
          "through the ppdev driver"}},
        {"status register",
         E1284_NOTAVAIL,
         {"LPT2 278h cannot be used: the device went away during the run: its status register "
          "no longer answers",
          "Fix: connect the adapter again or load its drivers again (sudo modprobe parport_pc "
          "ppdev), then run again."}},
        {"data register",
         E1284_NOTAVAIL,
         {"the device went away during the run: its data register", "then run again"}},
        {"control register",
         E1284_NOTAVAIL,
         {"the device went away during the run: its control register", "then run again"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reg) + " " + std::to_string(c.code));
        FakeLibrary library;
        // All three registers fail with the same code, so the register named in the message can
        // come only from the method that was called.
        library.status = library.data = library.control = c.code;
        Ieee1284Port port(library);
        port.SelectBase(632);
        try {
            // The string_view makes the comparisons below compare text; with a plain const char*
            // they would compare addresses.
            const std::string_view reg = c.reg;
            if (reg == "status register") {
                port.Read();
            } else if (reg == "data register") {
                port.ReadDataRegister();
            } else {
                port.ReadControlRegister();
            }
            FAIL() << "the read reported no error";
        } catch (const PortError& error) {
            const std::string message = error.what();
            for (const std::string& mention : c.mentions) {
                EXPECT_NE(message.find(mention), std::string::npos) << mention << ": " << message;
            }
            // This wording would tell the user that the port is unsupported, when the port was
            // open and a read of it failed.
            EXPECT_EQ(message.find("not available on this system"), std::string::npos) << message;
        }
    }
}

// The library's data write returns nothing, so a port gone during a write-only run would
// go unnoticed: the flush after each frame reads the data register back, once.
TEST(Ieee1284Port, FlushAfterAFrameFindsAPortThatHasGone) {
    FakeLibrary library;
    Ieee1284Port port(library);
    // No write has come before this, so there is nothing to confirm, and a flush that opened the
    // port would claim it for no reason.
    port.Flush();
    EXPECT_TRUE(library.log.empty()) << "a flush opens no port";

    port.Write(2);
    port.Write(3);
    library.log.clear();
    port.Flush();
    // Two writes are followed by a single read-back. The cost of the check is thus one register
    // read for a flush, however many bytes the frame had.
    EXPECT_EQ(library.log, (Log{"data 378h"}));

    library.data = E1284_NOTAVAIL;  // unplugged
    // This write raises no error although the port has gone. The failure comes to light at the
    // flush, which is why a caller has to flush before it counts a frame as sent.
    port.Write(2);
    try {
        port.Flush();
        FAIL() << "the flush reported no error";
    } catch (const PortError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("LPT1 378h cannot be used: the device went away during the run: "
                               "its data register no longer answers"),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find("then run again"), std::string::npos) << message;
    }
    // Release has to be harmless after a failed flush, whether or not the port has let go of the
    // device by then.
    port.Release();
    EXPECT_TRUE(library.Balanced());
}

// The library lists a port whose device file it could not open with an empty file name;
// the file is found from the port's name, to tell a missing permission from a missing
// driver.
TEST(Ieee1284Port, RefusedPortListedWithoutItsFileIsExplainedByItsName) {
    // A case sets the errno met on the device file and who is running. Together they choose the
    // advice: EACCES for a user leads to the lp group, EACCES for root to whatever denies root,
    // and ENOENT to the missing driver.
    struct Case {
        int deviceError;
        bool root;
        std::vector<std::string> mentions;
    };
    const Case cases[] = {
        {EACCES, false, {"no permission to use /dev/parport0", "sudo adduser $USER lp"}},
        {EACCES, true, {"no permission to use /dev/parport0", "check what denies root"}},
        {ENOENT, false, {"/dev/parport0 does not exist", "sudo modprobe ppdev"}},
    };
    for (const Case& c : cases) {
        FakeLibrary library({{0x378, "", "parport0"}});
        library.openResult = E1284_INIT;
        library.deviceError = c.deviceError;
        library.root = c.root;
        // The same port is picked once by its base and once by its file. The second way has to
        // match /dev/parport0 against an entry whose file name is empty, so the name parport0 must
        // be turned into the path before the comparison.
        for (const LptDevice& selection : {LptDevice{"", 0x378}, LptDevice{"/dev/parport0", 0}}) {
            SCOPED_TRACE(std::to_string(c.deviceError) + (c.root ? " root " : " user ") +
                         selection.device);
            // The fake is shared by both selections. Without this the count of access entries
            // below would be 2 in the second round.
            library.log.clear();
            try {
                Ieee1284Port port(selection, library);
                FAIL() << "the open reported no error";
            } catch (const PortError& error) {
                const std::string message = error.what();
                for (const std::string& mention : c.mentions) {
                    EXPECT_NE(message.find(mention), std::string::npos)
                        << mention << ": " << message;
                }
                // Once the errno has explained the refusal, the library's own code adds nothing
                // and must stay out of the message.
                EXPECT_EQ(message.find("E1284_INIT"), std::string::npos) << message;
                // Of the three cases, only EACCES with root false expects the group advice; the
                // other two must do without it.
                EXPECT_EQ(message.find("adduser") != std::string::npos,
                          c.deviceError == EACCES && !c.root)
                    << message;
            }
            EXPECT_EQ(std::count(library.log.begin(), library.log.end(), "access /dev/parport0"),
                      1);
            EXPECT_TRUE(library.Balanced());
        }
    }
}

// Another port listed beside it is named by its file in the list of ports found.
TEST(Ieee1284Port, PortsFoundNameAPortListedWithoutItsFileByItsDevice) {
    FakeLibrary library({{0x278, "", "parport0"}});
    const PortAvailability probe = Ieee1284Port::Probe(0x378, library);
    EXPECT_NE(probe.reason.find("the system lists one parallel port, /dev/parport0 at 278h"),
              std::string::npos)
        << probe.reason;
}

// The installed library on this machine: no parallel port has its base at 1230h.
TEST(Ieee1284Port, SystemLibraryReportsAnAbsentPort) {
    // The calls below pass no library and so use the installed one. The address lies outside the
    // legacy ones at which that library guesses, so the answer is Absent with or without the
    // parallel-port drivers.
    constexpr std::uint16_t kNowhere = 0x1230;
    const PortAvailability probe = Ieee1284Port::Probe(kNowhere);
    EXPECT_EQ(probe.availability, Availability::Absent);
    EXPECT_NE(probe.reason.find("no parallel port at 1230h"), std::string::npos) << probe.reason;

    Ieee1284Port port;
    port.SelectBase(kNowhere);
    try {
        port.Write(2);
        FAIL() << "the write reported no error";
    } catch (const PortError& error) {
        EXPECT_EQ(error.what(), probe.reason);
    }
}

}  // namespace
}  // namespace kld

namespace kld {
namespace {

// A port fixed to one device: a PCIe card's port at an address the link never writes to.
TEST(Ieee1284FixedPort, DrivesItsPortWhateverBaseIsSelected) {
    // The three selections name the same port. A base of 0 means that the device text decides, and
    // an empty device text means that the base does.
    struct Case {
        LptDevice selection;
        const char* name;
    };
    for (const Case& c :
         {Case{{"/dev/parport1", 0}, "by device file"}, Case{{"parport1", 0}, "by port name"},
          Case{{"", 0xE010}, "by base address"}}) {
        FakeLibrary library({{0x378, "/dev/parport0"}, {0xE010, "/dev/parport1"}});
        {
            Ieee1284Port port(c.selection, library);
            // Unlike a port that follows SelectBase, a fixed one opens in its constructor, so a
            // wrong device is reported before any frame is sent.
            EXPECT_EQ(library.log, (Log{"find", "open E010h", "claim E010h"}))
                << c.name << ": opened at once";
            library.log.clear();
            // Both LPT bases are selected in turn, and 378h is really in the list. The log below
            // must still show E010h alone, with no release and no new search.
            port.SelectBase(wire::kLpt1Base);
            port.Write(2);
            port.SelectBase(wire::kLpt2Base);
            port.Write(4);
            // The lines are 20h + 80h = A0h, and flipping BUSY gives 20h, the DOUT bit by itself.
            library.status = S1284_PERROR | S1284_BUSY;
            EXPECT_EQ(port.Read(), wire::kDoutStatus);
            EXPECT_EQ(library.log, (Log{"write E010h 2", "write E010h 4", "status E010h"}))
                << c.name;
        }
        EXPECT_TRUE(library.Balanced()) << c.name;
    }
}

TEST(Ieee1284FixedPort, MissingPortListsThePortsTheSystemHas) {
    FakeLibrary library({{0x378, "/dev/parport0"}, {0xE010, "/dev/parport1"}});
    for (const LptDevice& selection : {LptDevice{"/dev/parport3", 0}, LptDevice{"", 0xD000}}) {
        try {
            Ieee1284Port port(selection, library);
            FAIL() << "the open reported no error";
        } catch (const PortError& error) {
            const std::string message = error.what();
            const std::string named =
                selection.device.empty() ? "the parallel port at D000h" : "/dev/parport3";
            for (const std::string& mention :
                 {named, std::string("lists no such parallel port"),
                  std::string("/dev/parport0 at 378h, /dev/parport1 at E010h"),
                  std::string("lpt:/dev/parportN or lpt:0xBASE")}) {
                EXPECT_NE(message.find(mention), std::string::npos) << mention << ": " << message;
            }
        }
        // The constructor threw, so the port's destructor did not run. The constructor itself must
        // have freed the list by the time the error arrives.
        EXPECT_TRUE(library.Balanced());
    }
}

// A selection tried against the list of guesses. The flag written tells whether the write should
// go through; where it does, no error is thrown and mentions stays empty.
struct FixedCase {
    const char* name;
    LptDevice selection;
    bool root;
    bool written;
    std::vector<std::string> mentions;  // the port, the reason, the fix
    friend void PrintTo(const FixedCase& c, std::ostream* out) { *out << c.name; }
};

class Ieee1284FixedListing : public ::testing::TestWithParam<FixedCase> {};

// A port named on the command line is one the system lists. An address the library only
// guesses, and /dev/port itself, are refused without being opened, unless root says
// unlisted=yes for the address; anyone else who says it is refused before anything is
// looked at, as a fault of the port text.
TEST_P(Ieee1284FixedListing, DrivesOnlyWhatTheSystemListsUnlessRootInsists) {
    const FixedCase& c = GetParam();
    FakeLibrary library(kGuesses);
    library.root = c.root;
    try {
        Ieee1284Port port(c.selection, library);
        port.SelectBase(wire::kLpt1Base);
        port.Write(wire::kLoadCs);
        EXPECT_TRUE(c.written) << "the write went through";
        // The address is fixed in the text because the one case that may write selects 3BCh.
        // SelectBase has asked for LPT1 before the write, and that must not move it.
        EXPECT_EQ(library.log, (Log{"find", "open 3BCh", "claim 3BCh", "write 3BCh 2"}));
    } catch (const PortError& error) {
        EXPECT_FALSE(c.written) << error.what();
        ExpectMentions(error.what(), c.mentions);
        EXPECT_FALSE(Touched(library.log)) << ::testing::PrintToString(library.log);
        // Casting the pointer gives null for any other PortError, where casting a reference would
        // throw.
        const bool textFault = dynamic_cast<const PortTextError*>(&error) != nullptr;
        EXPECT_EQ(textFault, c.selection.unlisted && !c.root) << error.what();
        // Refusals other than a fault of the text need the list to decide, so their log holds at
        // least the search. An empty log shows that the user was checked before the library was
        // asked for ports.
        EXPECT_EQ(library.log.empty(), textFault) << "a refused text looks at nothing";
    }
    EXPECT_TRUE(library.Balanced());
}

// The pair UnlistedByRoot and UnlistedByAUser differs in the user alone, which pins the rule to
// root. The E010h case shows that unlisted=yes does not open just any address to root: it must be
// one of the three the library guesses at.
INSTANTIATE_TEST_SUITE_P(
    Ieee1284FixedPort, Ieee1284FixedListing,
    ::testing::Values(FixedCase{"GuessedAddress",
                                {"", 0x3BC},
                                true,
                                false,
                                {"the parallel port at 3BCh cannot be used",
                                 "the system lists no parallel port at 3BCh", "only guesses",
                                 "sudo modprobe parport_pc ppdev", "kldctl ports"}},
                      FixedCase{"DevPortByName",
                                {"/dev/port", 0},
                                true,
                                false,
                                {"the parallel port /dev/port cannot be used",
                                 "the system lists no such parallel port", "kldctl ports"}},
                      FixedCase{"UnlistedByRoot", {"", 0x3BC, true}, true, true, {}},
                      FixedCase{"UnlistedByAUser",
                                {"", 0x3BC, true},
                                false,
                                false,
                                {"the I/O address 3BCh (unlisted=yes) cannot be used", "root alone",
                                 "does not run as root", "kldctl ports", "modprobe parport_pc"}},
                      FixedCase{"UnlistedWhereNothingIsGuessed",
                                {"", 0xE010, true},
                                true,
                                false,
                                {"the I/O address E010h (unlisted=yes)",
                                 "lists no such parallel port", "only at 378h, 278h and 3BCh"}}),
    [](const ::testing::TestParamInfo<FixedCase>& param) { return param.param.name; });

// The same refusal from the installed library's own view of the user: a real user who is
// not root (nobody, when the tests run as root) is refused before any port is looked at.
TEST(Ieee1284FixedPort, UnlistedIsRefusedToARealUserWhoIsNotRoot) {
    // The lambda turns each outcome into text, because an exception cannot cross from one process
    // to another. The parent then has a single string to check.
    const std::string answer = InChild(
        [] {
            try {
                ParsePortRequest("lpt:base=0x3bc,unlisted=yes").adapter->open();
                return std::string("the port was opened");
            } catch (const PortTextError& error) {
                // PortTextError derives from PortError, so its handler has to come first or the
                // general one would take it. The prefix added by the general handler makes the
                // check below fail if the refusal arrives as the wrong type.
                return std::string(error.what());
            } catch (const PortError& error) {
                return "refused as a port failure: " + std::string(error.what());
            }
        },
        true);
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // answer begins with the text. The lower-case 0x3bc of the request comes back as 3BCh.
    EXPECT_EQ(answer.rfind("the I/O address 3BCh (unlisted=yes) cannot be used: unlisted=yes lets "
                           "root alone drive",
                           0),
              0u)
        << answer;
}

}  // namespace
}  // namespace kld
