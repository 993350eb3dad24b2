"""The pytest plugin, run as a station runs it: pytest on the module suite with and
without --kld-port, and its results in pytest's JUnit XML."""

import subprocess
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path

import pytest

SUITE = Path(__file__).with_name("module_suite.py")


def run_suite(tmp_path, *options):
    junit = tmp_path / "results.xml"
    run = subprocess.run(
        [sys.executable, "-m", "pytest", "-p", "kldbench.pytest_plugin", "-p",
         "no:cacheprovider", "-rs", str(SUITE), f"--junitxml={junit}", *options],
        capture_output=True, text=True, cwd=tmp_path, timeout=120,
    )
    assert junit.exists(), run.stdout + run.stderr
    return run, ElementTree.parse(junit).getroot().find("testsuite")


def outcomes(suite):
    """Each test case's name and how it ended, with the reason of a skip."""
    ended = {}
    for case in suite.iter("testcase"):
        skipped = case.find("skipped")
        failed = case.find("failure")
        ended[case.get("name")] = (
            ("skipped", skipped.get("message")) if skipped is not None
            else ("failed", failed.get("message")) if failed is not None
            else ("passed", None)
        )
    return ended


def test_without_a_port_every_bench_test_is_skipped_with_the_reason(tmp_path):
    run, suite = run_suite(tmp_path)
    assert run.returncode == 0, run.stdout + run.stderr
    ended = outcomes(suite)
    assert len(ended) == 7
    assert set(ended.values()) == {("skipped", "no --kld-port given")}


def test_on_the_simulated_chain_the_suite_passes_and_the_marker_skips(tmp_path):
    run, suite = run_suite(tmp_path, "--kld-port", "sim:drivers=2", "--kld-drivers", "2")
    assert run.returncode == 0, run.stdout + run.stderr
    ended = outcomes(suite)
    skipped = {name: why for name, (how, why) in ended.items() if how == "skipped"}
    assert skipped == {
        "test_the_third_module_keeps_its_intensity":
            "needs a chain of 3 drivers; the bench has 2"
    }
    assert sum(how == "passed" for how, _ in ended.values()) == 6
    properties = {p.get("name"): p.get("value") for p in suite.iter("property")}
    assert properties == {"kld_port": "sim", "kld_drivers": "2"}


def test_without_drivers_the_chain_length_comes_from_the_probe(tmp_path):
    capture = tmp_path / "session.vcd"
    run, suite = run_suite(tmp_path, "--kld-port", "sim:drivers=3",
                           "--kld-capture", str(capture))
    assert run.returncode == 0, run.stdout + run.stderr
    assert {how for how, _ in outcomes(suite).values()} == {"passed"}
    assert capture.read_text().startswith("$version kld-testbench port capture")


def test_a_failed_read_shows_as_a_failure(tmp_path):
    # Four drivers set up on a chain of three: the fourth never answers.
    run, suite = run_suite(tmp_path, "--kld-port", "sim:drivers=3", "--kld-drivers", "4")
    assert run.returncode == 1
    how, why = outcomes(suite)["test_the_chain_answers"]
    assert how == "failed"
    assert "3 drivers answer, but the bench is set up for 4" in why


@pytest.mark.parametrize("port", ["serial", "lpt:/dev/kld-no-such-port"])
def test_a_port_that_cannot_be_opened_errors_every_bench_test(tmp_path, port):
    run, suite = run_suite(tmp_path, "--kld-port", port)
    assert run.returncode == 1
    assert int(suite.get("errors")) == 7
