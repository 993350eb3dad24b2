"""A module test as a station runs it: the chain answers, a pattern lights every segment,
and the registers read back as written. Run with pytest -p kldbench.pytest_plugin."""

import pytest


def test_the_chain_answers(kld):
    found = kld.probe()
    assert found.matches, found.text


def test_the_checker_pattern_runs(kld):
    kld.pattern("checker", step_ms=0)
    assert kld.read(1, "digit0") == 0x00


@pytest.mark.parametrize("value", [0x00, 0x55, 0xAA, 0xFF])
def test_digits_read_back(kld, value):
    for driver in range(1, kld.drivers + 1):
        kld.write(driver, "digit3", value)
    for driver in range(1, kld.drivers + 1):
        assert kld.read(driver, "digit3") == value


@pytest.mark.kld_drivers(3)
def test_the_third_module_keeps_its_intensity(kld):
    kld.write(3, "intensity", 0x0F)
    assert kld.read(3, "intensity") == 0x0F
