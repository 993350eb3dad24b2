"""kldbench on the simulated chain: the bench as kldctl opens it, its setup, its accesses,
its errors and an interrupted stream."""

import os
import re
import signal
import threading
import time
import warnings

import pytest

import kldbench


@pytest.fixture
def bench():
    with kldbench.Bench(port="sim:drivers=3", drivers=3) as opened:
        yield opened


def test_writes_reach_the_named_driver_and_read_back(bench):
    bench.write(2, "digit0", 0x3F)
    bench.write(3, 0x0A, 7)  # intensity by its address
    assert bench.read(2, "digit0") == 0x3F
    assert bench.read(3, "intensity") == 7
    assert bench.registers(1)["digit0"] == 0
    assert bench.registers(2)["digit0"] == 0x3F
    assert bench.registers(3)["intensity"] == 7


def test_all_writes_every_driver_at_once(bench):
    bench.write("all", "scan-limit", 7)
    assert [bench.registers(d)["scan-limit"] for d in (1, 2, 3)] == [7, 7, 7]
    assert bench.global_write


def test_registers_name_every_register_as_scripts_do(bench):
    assert list(bench.registers(1)) == [
        "digit0", "digit1", "digit2", "digit3", "digit4", "digit5", "digit6", "digit7",
        "decode", "intensity", "scan-limit", "shutdown", "test",
    ]


def test_display_reads_the_digits_as_scripts_do(bench):
    bench.write(1, "decode", 0xFF)
    bench.write(1, "scan-limit", 7)
    bench.write(1, "shutdown", 1)
    bench.write(1, "digit0", 3)
    bench.write(1, "digit1", 0x81)  # 1 with its decimal point
    assert bench.display(1) == "0000001.3"


def test_the_setup_moves_as_in_the_window(bench):
    bench.auto_increment = True
    bench.write(1, "digit0", 1)
    assert bench.current_driver == 2
    bench.current_driver = 3
    assert bench.current_driver == 3
    bench.drivers = 2
    assert bench.current_driver == 2  # lowered with the chain
    assert (bench.port, bench.simulated, bench.fast) == ("sim", True, True)
    bench.fast = False
    assert not bench.fast


def test_probe_counts_the_chain_and_says_it_as_kldctl_does(bench):
    found = bench.probe()
    assert (found.drivers, found.matches, found.dout) == (3, True, None)
    assert found.text == "3 drivers answer: as many as the bench is set up for."
    bench.drivers = 4
    assert not bench.probe().matches


@pytest.mark.parametrize(
    "port, dout",
    [("sim:dout=open", True), ("sim:drivers=3,broken-after=0", None)],
    ids=["open", "broken"],
)
def test_probe_without_an_answer_gives_no_count(port, dout):
    with kldbench.Bench(port=port, drivers=3) as bench:
        found = bench.probe()
    assert found.drivers is None and not found.matches
    assert found.text.startswith("No driver answers") or found.text.startswith("The check")
    if dout is not None:
        assert found.dout is dout


def test_identify_and_pattern_leave_what_kldctl_leaves(bench):
    assert "overwrites" in bench.identify()
    assert bench.display(2) == "{3D}      2"  # a lower-case d, then the number
    note = bench.pattern("checker", step_ms=0)
    assert note.startswith("Pattern checker overwrote")
    assert bench.display(3) == "        "  # every digit dark at the end
    assert bench.registers(3)["scan-limit"] == 7


def test_stream_and_noop_send_frames(bench):
    bench.noop()
    assert bench.stream(0.05) > 0


def test_ports_lists_the_simulated_chain():
    entries = kldbench.ports()
    assert any(e.port == "sim" and e.kind == "The simulated chain" for e in entries)


@pytest.mark.parametrize(
    "call, words",
    [
        (lambda b: b.write(4, "digit0", 1), "driver takes a driver from 1 to 3"),
        (lambda b: b.write(0, "digit0", 1), "driver takes a driver from 1 to 3"),
        (lambda b: b.write("every", "digit0", 1), 'or "all", not \'every\''),
        (lambda b: b.read("all", "digit0"), "driver takes a number from 1 to the chain's length, not 'all'"),
        (lambda b: b.write(1, "digit8", 1), "unknown register 'digit8': use noop, digit0 to digit7"),
        (lambda b: b.write(1, 256, 1), "register takes a number from 0 to 255"),
        (lambda b: b.write(1, "digit0", -1), "value takes a number from 0 to 255"),
        (lambda b: b.stream(0), "seconds takes a time above 0"),
        (lambda b: b.pattern("stripes"), "stripes"),
        (lambda b: b.pattern("all", step_ms=-5), "step_ms takes a whole number"),
        (lambda b: setattr(b, "drivers", 17), "drivers takes a number from 1 to 16, not 17"),
        (lambda b: setattr(b, "current_driver", 4), "current_driver takes a driver from 1 to 3"),
        (lambda b: b.display(4), "driver takes a driver from 1 to 3"),
    ],
)
def test_bad_arguments_are_value_errors_naming_them(bench, call, words):
    with pytest.raises(ValueError, match=re.escape(words)):
        call(bench)


@pytest.mark.parametrize(
    "arguments, words",
    [
        ({"port": "serial"}, "serial"),
        ({"port": "sim:drivers=40"}, "drivers=N (1 to 32)"),
        ({"port": "sim", "drivers": 0}, "drivers takes a number from 1 to 16, not 0"),
        ({"port": "sim", "capture_limit": "1M"}, "--capture-limit limits a capture"),
        ({"port": "sim", "capture": "x.vcd", "capture_limit": 10}, "--capture-limit needs"),
    ],
)
def test_bad_bench_arguments_are_value_errors(arguments, words):
    with pytest.raises(ValueError, match=re.escape(words)):
        kldbench.Bench(**arguments)


def test_a_port_that_cannot_be_opened_is_a_port_error_with_the_fix():
    with pytest.raises(kldbench.PortError) as raised:
        kldbench.Bench(port="lpt:/dev/kld-no-such-port")
    assert isinstance(raised.value, OSError)
    assert "/dev/kld-no-such-port" in str(raised.value)


def test_auto_says_what_it_chose_as_a_warning():
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        with kldbench.Bench(port="auto") as bench:
            simulated = bench.simulated
    if simulated:
        assert any("--port auto chose the simulated chain" in str(w.message) for w in said)


def test_a_closed_bench_refuses_everything_and_closes_twice(bench):
    bench.close()
    bench.close()
    assert bench.closed
    with pytest.raises(ValueError, match="the bench is closed"):
        bench.write(1, "digit0", 1)


def vcd_changes(path):
    """The value changes of each signal, by name, in the file's order."""
    text = path.read_text()
    names = dict(re.findall(r"\$var wire 1 (\S+) (\S+) \$end", text))
    body = text.split("$enddefinitions $end", 1)[1]
    changes = {name: [] for name in names.values()}
    for level, code in re.findall(r"^([01xX])(\S+)$", body, re.MULTILINE):
        changes[names[code]].append(level)
    return changes


def test_ctrl_c_ends_a_stream_at_a_frame_boundary_with_a_whole_capture(tmp_path):
    capture = tmp_path / "stream.vcd"
    timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
    with kldbench.Bench(port="sim", capture=str(capture)) as bench:
        timer.start()
        with pytest.raises(KeyboardInterrupt):
            bench.stream(60)
        # The chain takes the next frame as the first of a new one.
        bench.write(1, "digit0", 0x3F)
        assert bench.read(1, "digit0") == 0x3F
    timer.join()
    changes = vcd_changes(capture)
    latches = changes["LOAD_CS"].count("1")
    clocks = changes["CLK"].count("1")
    assert changes["LOAD_CS"][-1] == "1"
    # Every frame of one driver is 16 clocks between LOAD_CS low and high.
    assert clocks == 16 * (latches - 1) and latches > 3


def test_two_threads_never_tear_each_others_frames(tmp_path):
    capture = tmp_path / "threads.vcd"
    # A short stream: at full speed the simulated chain fills the default limit in well
    # under a second.
    with kldbench.Bench(port="sim", capture=str(capture), capture_limit="256M") as bench:
        streaming = threading.Thread(target=bench.stream, args=(0.1,))
        streaming.start()
        time.sleep(0.02)
        # Made while the stream holds the bench: each waits for it, none cuts into it.
        for value in range(200):
            bench.write(1, "digit0", value)
        streaming.join()
        assert bench.read(1, "digit0") == 199
    changes = vcd_changes(capture)
    assert changes["CLK"].count("1") == 16 * (changes["LOAD_CS"].count("1") - 1)
