"""The KLD5310/KLD5312 test bench from Python.

The same bench as kld-testbench and kldctl, opened with kldctl's --port texts:

    import kldbench

    with kldbench.Bench(port="sim:drivers=2", drivers=2) as bench:
        bench.write("all", "scan-limit", 7)
        assert bench.read(2, "scan-limit") == 7

The pytest plugin kldbench.pytest_plugin hands such a bench to every test that asks for
the fixture `kld`.
"""

from ._kldbench import Bench, NotSimulated, Port, PortError, Probe, ports

__all__ = ["Bench", "NotSimulated", "Port", "PortError", "Probe", "ports"]

# Named as users import them, in tracebacks and help().
for _name in __all__:
    globals()[_name].__module__ = __name__
del _name
