"""pytest on the bench: --kld-port, --kld-drivers and --kld-capture, the session fixture
`kld` and the marker kld_drivers(N).

Loaded with `pytest -p kldbench.pytest_plugin`, or by itself where kldbench is installed.
Without --kld-port every test that uses `kld` is skipped, so that a suite runs anywhere.
"""

from typing import Iterator

import pytest

import kldbench


def pytest_addoption(parser: pytest.Parser) -> None:
    group = parser.getgroup("kldbench", "the KLD5310/KLD5312 bench")
    group.addoption(
        "--kld-port",
        metavar="TEXT",
        help="the port as kldctl --port takes it (lpt, sim:drivers=4, ftdi:SERIAL, ...); "
        "without it the tests that use the bench are skipped",
    )
    group.addoption(
        "--kld-drivers",
        metavar="N",
        type=int,
        help="the chain's length; without it, as many drivers as answer the probe",
    )
    group.addoption(
        "--kld-capture",
        metavar="FILE",
        help="records every port access of the session in FILE (Value Change Dump)",
    )


def pytest_configure(config: pytest.Config) -> None:
    config.addinivalue_line(
        "markers", "kld_drivers(n): the test needs a chain of at least n drivers"
    )


def _chain_length(bench: kldbench.Bench) -> int:
    found = bench.probe()
    if found.drivers is None:
        raise pytest.UsageError(
            "--kld-drivers is not given and no driver answered the probe: "
            + found.text
            + " Give the chain's length with --kld-drivers N."
        )
    return found.drivers


@pytest.fixture(scope="session")
def kld(
    request: pytest.FixtureRequest, record_testsuite_property
) -> Iterator[kldbench.Bench]:
    """The bench, opened once per session on --kld-port."""
    config = request.config
    port = config.getoption("kld_port")
    if port is None:
        pytest.skip("no --kld-port given")
    drivers = config.getoption("kld_drivers")
    with kldbench.Bench(
        port=port, drivers=drivers or 1, capture=config.getoption("kld_capture")
    ) as bench:
        if drivers is None:
            bench.drivers = _chain_length(bench)
        record_testsuite_property("kld_port", bench.port)
        record_testsuite_property("kld_drivers", bench.drivers)
        yield bench


@pytest.fixture(autouse=True)
def _kld_drivers_marker(request: pytest.FixtureRequest) -> None:
    marker = request.node.get_closest_marker("kld_drivers")
    if marker is None or "kld" not in request.fixturenames:
        return
    needed = marker.args[0]
    bench = request.getfixturevalue("kld")
    if bench.drivers < needed:
        pytest.skip(f"needs a chain of {needed} drivers; the bench has {bench.drivers}")
