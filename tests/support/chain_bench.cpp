/*
 * Helpers that walk the keyboard focus, set up a bench on a simulated chain, and turn recorded
 * port values back into 16-bit frames. SplitIntoWrites accepts only the exact sequence of values
 * of whole writes, while LatchedFrames follows just the rising edges of CLK and LOAD/CS.
 */
#include "tests/support/chain_bench.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "form_kit/form_controls.h"
#include "tests/support/borrowed_port.h"

namespace kld::testing {

namespace {

using wire::kClk;
using wire::kDin;
constexpr std::uint8_t kLoad = wire::kLoadCs;

}  // namespace

// The name is noted before each key press, so 3 presses give 4 names, or fewer when the focus is
// lost.
std::vector<std::string> TabOrder(int presses) {
    std::vector<std::string> visited;
    for (int i = 0; i <= presses; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr) {
            visited.emplace_back("(nothing)");
            break;
        }
        visited.push_back(focus->objectName().toStdString());
        if (i < presses) {
            QTest::keyClick(focus, Qt::Key_Tab);
        }
    }
    return visited;
}

ChainBench::ChainBench(int drivers) : chain(drivers), core(OnBorrowedPort(port)) {
    setup.SetDrivers(drivers);
}

std::optional<std::vector<WriteFrames>> SplitIntoWrites(const std::vector<std::uint8_t>& values,
                                                        int drivers) {
    std::vector<WriteFrames> writes;
    std::size_t i = 0;
    // Fails past the end as well, so a write cut short gives nothing, while no values at all give
    // an empty list.
    const auto next = [&](std::uint8_t expected) {
        return i < values.size() && values[i++] == expected;
    };
    while (i < values.size()) {
        if (!next(kLoad)) {
            return std::nullopt;
        }
        WriteFrames frames;
        for (int d = 0; d < drivers; ++d) {
            std::uint16_t frame = 0;
            for (int bit = 0; bit < 16; ++bit) {
                // Only peeks: the bit's value decides which pair of values must follow.
                const bool one = i < values.size() && values[i] == kDin;
                if (!next(one ? kDin : 0) || !next(one ? kDin | kClk : kClk)) {
                    return std::nullopt;
                }
                frame = static_cast<std::uint16_t>(frame << 1 | (one ? 1 : 0));
            }
            frames.push_back(frame);
        }
        if (!next(0) || !next(kLoad)) {
            return std::nullopt;
        }
        writes.push_back(frames);
    }
    return writes;
}

std::vector<WriteFrames> LatchedFrames(const std::vector<std::uint8_t>& values) {
    std::vector<WriteFrames> latches;
    std::vector<bool> bits;
    // Starting with LOAD/CS high keeps a first value that has it high from counting as a latch.
    std::uint8_t previous = kLoad;
    for (const std::uint8_t value : values) {
        if ((value & kClk) && !(previous & kClk)) {
            bits.push_back((value & kDin) != 0);
        }
        if ((value & kLoad) && !(previous & kLoad)) {
            WriteFrames frames;
            // Bits beyond the last full 16 are dropped: 40 bits give two frames.
            for (std::size_t k = 0; k + 16 <= bits.size(); k += 16) {
                std::uint16_t frame = 0;
                for (std::size_t b = 0; b < 16; ++b) {
                    frame = static_cast<std::uint16_t>(frame << 1 | (bits[k + b] ? 1 : 0));
                }
                frames.push_back(frame);
            }
            latches.push_back(frames);
            bits.clear();
        }
        previous = value;
    }
    return latches;
}

}  // namespace kld::testing
