#!/usr/bin/python3
"""The kld53xx decoder on captures that kldctl makes of known scripts on the simulated
chain, decoded with the sigrok-cli line kldctl prints: every annotation is compared with
what the script sent and read. Then the warnings, on captures that show each fault.

  decode_test.py KLDCTL DECODERS_DIR README
Exits 77 (skipped) when sigrok-cli is not installed."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

KLDCTL = DECODERS = README = None
REGISTERS = ['digit%d' % d for d in range(8)] + [
    'decode', 'intensity', 'scan-limit', 'shutdown', 'test']


def sigrok(command, decoders=None):
    """The annotations a sigrok-cli command prints, without the decoder's prefix."""
    env = dict(os.environ, SIGROKDECODE_DIR=decoders or DECODERS)
    done = subprocess.run(['bash', '-c', command], env=env, capture_output=True, text=True,
                          check=True)
    assert 'rror' not in done.stderr, done.stderr
    return [re.sub(r'^\w+-\d+: ', '', line) for line in done.stdout.splitlines()]


class Run:
    """One kldctl run of a script on the simulated chain with a capture."""

    def __init__(self, folder, drivers, script):
        # A name the shell must have quoted: the printed line quotes it.
        self.capture = os.path.join(folder, "run 'a'.vcd")
        script_path = os.path.join(folder, 'script.kld')
        with open(script_path, 'w') as f:
            f.write(script)
        # The results store in the test's folder: a test never records into the user's.
        done = subprocess.run(
            [KLDCTL, '--port', 'sim', '--drivers', str(drivers), '--capture', self.capture,
             'run', script_path], capture_output=True, text=True,
            env=dict(os.environ, XDG_STATE_HOME=os.path.join(folder, 'state')))
        assert done.returncode == 0, done.stdout + done.stderr
        self.tap = done.stdout.splitlines()
        lines = [l[len('# decode with: '):] for l in self.tap
                 if l.startswith('# decode with: ')]
        assert len(lines) == 1, done.stdout
        self.decode_line = lines[0]

    def annotations(self):
        return sigrok(self.decode_line)

    def diagnostic(self, line, pattern):
        """The diagnostic of script line `line` that matches `pattern`."""
        for text in self.tap:
            found = re.match(r'# line %d: %s' % (line, pattern), text)
            if found:
                return found
        raise AssertionError('no diagnostic of line %d in %s' % (line, self.tap))


class Chain:
    """What the script's commands put on the wire, as the decoder must show it, and the
    registers they leave in each driver."""

    def __init__(self, test, drivers, run):
        self.test, self.drivers, self.run = test, drivers, run
        self.registers = {d: dict.fromkeys(REGISTERS, 0) for d in range(1, drivers + 1)}
        self.actual = run.annotations()
        self.at = 0

    def expect(self, lines):
        got = self.actual[self.at:self.at + len(lines)]
        self.test.assertEqual(got, lines, 'at annotation %d' % self.at)
        self.at += len(lines)

    def latch(self, texts):
        """One latch: `texts` per driver, 1 to N; the summary after the drivers."""
        lines = ['driver %d: %s' % (d, texts[d]) for d in range(self.drivers, 0, -1)]
        if len(set(texts.values())) == 1:
            summary = 'all drivers: ' + texts[1]
        else:
            summary = '; '.join('driver %d: %s' % (d, texts[d])
                                for d in range(self.drivers, 0, -1) if texts[d] != 'no-op')
        self.expect(lines + [summary])

    def write(self, driver, register, value):
        texts = dict.fromkeys(self.registers, 'no-op')
        for d in (self.registers if driver == 'all' else [int(driver)]):
            if register != 'noop':
                texts[d] = '%s = %02X' % (register, value)
                self.registers[d][register] = value
        self.latch(texts)

    def read(self, line, driver, register, expects):
        name = 'no-op' if register == 'noop' else register
        self.latch(dict.fromkeys(self.registers, 'read ' + name))
        # Every driver hands back its value while the next No-Ops shift it out.
        answers = []
        for d in range(self.drivers, 0, -1):
            value = self.registers[d].get(register, 0)
            answers += ['driver %d: no-op' % d, 'driver %d: %s is %02X' % (d, name, value)]
        self.expect(answers + ['all drivers: no-op'])
        # kldctl's own report of the value: a diagnostic, or an expectation that passed.
        if not expects:
            said = self.run.diagnostic(line, r'read %d %s: ([0-9A-F]{2})' % (driver, register))
            self.test.assertEqual(int(said.group(1), 16), self.registers[driver].get(register, 0))

    def stream(self, line):
        frames = int(self.run.diagnostic(line, r'stream \S+: (\d+) frames').group(1))
        self.test.assertGreater(frames, 0)
        for _ in range(frames):
            self.latch(dict.fromkeys(self.registers, 'no-op'))

    def pattern(self):
        """Each step writes one register of every driver; show, after it, checks that the
        decoded writes leave the registers the chain has."""
        steps = 0
        uniform = re.compile(r'driver %d: (\S+) = ([0-9A-F]{2})$' % self.drivers)
        while self.at < len(self.actual):
            found = uniform.match(self.actual[self.at])
            if not found:
                break
            register, value = found.group(1), int(found.group(2), 16)
            self.write('all', register, value)
            steps += 1
        self.test.assertGreater(steps, 0)

    def show(self):
        shown = [l for l in self.run.tap if re.match(r'# driver \d+: digits', l)]
        self.test.assertEqual(len(shown), self.drivers)
        for text in shown:
            words = text.split()
            driver = int(words[2].rstrip(':'))
            digits = [int(v, 16) for v in words[4:12]]
            registers = self.registers[driver]
            self.test.assertEqual(digits, [registers['digit%d' % d] for d in range(7, -1, -1)])
            for name in ('decode', 'intensity', 'scan-limit', 'shutdown', 'test'):
                self.test.assertEqual(int(words[words.index(name) + 1], 16), registers[name],
                                      text)

    def play(self, script):
        for number, text in enumerate(script.splitlines(), 1):
            words = text.split('#')[0].split()
            if not words:
                continue
            if words[0] == 'write':
                self.write(words[1], words[2], int(words[3], 16))
            elif words[0] == 'read':
                self.read(number, int(words[1]), words[2], '==' in words)
            elif words[0] == 'stream':
                self.stream(number)
            elif words[0] == 'pattern':
                self.pattern()
            elif words[0] == 'show':
                self.show()
            else:
                raise AssertionError('the test has no model of ' + text)
        self.test.assertEqual(self.actual[self.at:], [], 'annotations beyond the script')


SCRIPTS = [
    (1, 'single writes, reads and a pattern on one driver',
     'write 1 digit0 3F\nwrite 1 intensity 0F\nread 1 intensity == 0F\nread 1 digit0\n'
     'write 1 noop FF\npattern checker 0\nshow\nread 1 scan-limit\n'),
    (3, 'single and global writes, reads, No-Ops and the test stream on three',
     'write 2 digit0 3F\nwrite 3 intensity 0F\nread 3 intensity == 0F\n'
     'write all intensity 08\nwrite 1 digit7 80\nwrite 2 noop FF\nread 2 digit0\n'
     'read 1 intensity\nstream 0.0005\nwrite all test 01\nread 2 test == 01\nshow\n'),
    (16, 'writes and reads at both ends of sixteen, and a pattern',
     'write 16 digit3 5B\nwrite 1 shutdown 01\nwrite all decode FF\nwrite 9 scan-limit 07\n'
     'read 16 digit3 == 5B\nread 1 decode\nread 9 scan-limit\npattern digits 0\nshow\n'),
]


class DecodeTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='kld_sigrok_')

    def tearDown(self):
        shutil.rmtree(self.folder)

    def test_every_annotation_is_what_the_script_sent_and_read(self):
        for drivers, name, script in SCRIPTS:
            with self.subTest(name):
                run = Run(self.folder, drivers, script)
                self.assertIn(',kld53xx:drivers=%d -A kld53xx' % drivers, run.decode_line)
                Chain(self, drivers, run).play(script)

    def test_the_done_example_prints_exactly_these_annotations(self):
        run = Run(self.folder, 3, 'write 3 intensity 0F\nwrite 2 digit0 3F\nread 3 intensity\n')
        self.assertEqual(run.annotations(), [
            'driver 3: intensity = 0F', 'driver 2: no-op', 'driver 1: no-op',
            'driver 3: intensity = 0F',
            'driver 3: no-op', 'driver 2: digit0 = 3F', 'driver 1: no-op',
            'driver 2: digit0 = 3F',
            'driver 3: read intensity', 'driver 2: read intensity', 'driver 1: read intensity',
            'all drivers: read intensity',
            'driver 3: no-op', 'driver 3: intensity is 0F',
            'driver 2: no-op', 'driver 2: intensity is 00',
            'driver 1: no-op', 'driver 1: intensity is 00',
            'all drivers: no-op'])

    def test_the_readme_shows_the_line_kldctl_prints(self):
        with open(README) as f:
            readme = f.read()
        block = re.search(r'```\n(sigrok-cli [^`]*kld53xx[^`]*)```', readme).group(1)
        shown = re.sub(r'\\\n\s*', '', block).strip()
        run = Run(self.folder, 3, 'write 1 digit0 01\n')
        quoted = "'%s'" % run.capture.replace("'", "'\\''")
        self.assertEqual(shown.replace('FILE', quoted), run.decode_line)

    def test_a_run_whose_chain_changes_length_is_decoded_latch_by_latch(self):
        run = Run(self.folder, 3, 'drivers 2\nwrite 1 digit0 01\ndrivers 1\nwrite 1 digit1 02\n')
        self.assertIn(',kld53xx:drivers=auto -A kld53xx', run.decode_line)
        self.assertEqual(run.annotations(), [
            'driver 2: no-op', 'driver 1: digit0 = 01', 'driver 1: digit0 = 01',
            'driver 1: digit1 = 02', 'all drivers: digit1 = 02'])

    def test_warnings(self):
        cases = [
            ('an address with no register', 3, 'write 2 0D 12\n', None,
             ['driver 2: address 0D names no register', 'driver 3: no-op',
              'driver 2: address 0D = 12', 'driver 1: no-op', 'driver 2: address 0D = 12']),
            # The chain check shifts 65 marker frames: the first 62 leave the chain.
            ('more frames than drivers', 3, 'probe\n', None,
             ['latch of 65 frames for a chain of 3 drivers: the first 62 passed through to '
              'DOUT', 'driver 3: no-op', 'driver 2: no-op', 'driver 1: no-op',
              'all drivers: no-op']),
            ('fewer frames than drivers', 2, 'write 1 digit0 01\n', ('drivers=2', 'drivers=4'),
             ['latch of 2 frames for a chain of 4 drivers: drivers 3 to 4 latch what their '
              'registers held', 'driver 2: no-op', 'driver 1: digit0 = 01',
              'driver 1: digit0 = 01']),
            ('no DOUT for an answer', 1, 'read 1 test\n', (':miso=DOUT', ''),
             ['driver 1: read test', 'all drivers: read test',
              'driver 1: no answer to read test on DOUT (DOUT not captured, or the transfer '
              'ended before it)', 'driver 1: no-op', 'all drivers: no-op']),
            ('DOUT that does not answer', 1, 'read 1 test\n', (':miso=DOUT', ':miso=DIN'),
             ['driver 1: read test', 'all drivers: read test',
              'driver 1: DOUT shows 00FF, not the answer to read test (8F, then the value)',
              'driver 1: no-op', 'all drivers: no-op']),
        ]
        for name, drivers, script, change, expected in cases:
            with self.subTest(name):
                run = Run(self.folder, drivers, script)
                line = run.decode_line.replace(*change) if change else run.decode_line
                self.assertEqual(sigrok(line), expected)

    def test_the_python_output_carries_every_write_and_answer(self):
        # A decoder stacked on kld53xx that shows each packet as an annotation.
        decoders = os.path.join(self.folder, 'decoders')
        os.makedirs(os.path.join(decoders, 'kldpackets'))
        os.symlink(os.path.abspath(os.path.join(DECODERS, 'kld53xx')), os.path.join(decoders, 'kld53xx'))
        with open(os.path.join(decoders, 'kldpackets', '__init__.py'), 'w') as f:
            f.write(PACKET_DECODER)
        run = Run(self.folder, 2, 'write 2 intensity 0F\nread 2 intensity\nwrite 1 noop FF\n')
        line = run.decode_line.replace(' -A kld53xx', ',kldpackets -A kldpackets')
        self.assertEqual(sigrok(line, decoders), [
            'WRITE 2 0A 0F', 'WRITE 1 00 FF',  # the read request: no packet
            'WRITE 2 00 FF', 'READ 2 0A 0F', 'WRITE 1 00 FF', 'READ 1 0A 00',
            'WRITE 2 00 FF', 'WRITE 1 00 FF'])

    def test_a_chain_length_beyond_sixteen_is_refused_with_the_reason(self):
        run = Run(self.folder, 1, 'write 1 digit0 01\n')
        for length in ('0', '17', 'three'):
            with self.subTest(length):
                done = subprocess.run(
                    ['bash', '-c', run.decode_line.replace('drivers=1', 'drivers=' + length)],
                    env=dict(os.environ, SIGROKDECODE_DIR=DECODERS), capture_output=True,
                    text=True)
                self.assertNotEqual(done.returncode, 0)
                self.assertIn('drivers is auto or the chain\'s length, 1 to 16, not "%s"' %
                              length, done.stderr)
                self.assertEqual(done.stdout, '')

    def test_a_transfer_cut_short_is_counted_in_bits(self):
        # 17 bits: a stray bit, then intensity 05; the chain keeps the last 16.
        bits = [1] + [int(b) for b in format(0x0A05, '016b')]
        path = os.path.join(self.folder, 'torn.vcd')
        with open(path, 'w') as f:
            f.write(vcd_of(bits))
        spi = 'spi:clk=CLK:mosi=DIN:miso=DOUT:cs=LOAD_CS:wordsize=%d'
        self.assertEqual(sigrok("sigrok-cli -I vcd -i '%s' -P %s,kld53xx -A kld53xx" %
                                (path, spi % 1)), [
            'transfer of 17 bits: 1 bits before the first whole 16-bit frame fell out of '
            'the chain', 'driver 1: intensity = 05', 'all drivers: intensity = 05'])
        # With 16-bit words spi keeps the first 16 bits and drops the last one itself:
        # the frame is misread and nothing can say so. Hence word size 1 in kldctl's line.
        self.assertEqual(sigrok("sigrok-cli -I vcd -i '%s' -P %s,kld53xx -A kld53xx" %
                                (path, spi % 16)), [
            'driver 1: read digit4', 'all drivers: read digit4'])


PACKET_DECODER = """
import sigrokdecode as srd

class Decoder(srd.Decoder):
    api_version = 3
    id = 'kldpackets'
    name = 'kldpackets'
    longname = desc = 'The Python output of kld53xx as annotations'
    license = 'unknown'
    inputs = ['kld53xx']
    outputs = []
    tags = ['Debug/trace']
    annotations = (('packet', 'Packet'),)

    def reset(self):
        pass

    def start(self):
        self.out_ann = self.register(srd.OUTPUT_ANN)

    def decode(self, ss, es, data):
        self.put(ss, es, self.out_ann, [0, ['%s %d %02X %02X' % tuple(data)]])
"""


def vcd_of(bits):
    """One transfer of `bits` on DIN, a port access a microsecond, as the bench records."""
    lines = ['$timescale 1 us $end', '$scope module chain $end']
    for code, name in zip('CLDO', ('CLK', 'LOAD_CS', 'DIN', 'DOUT')):
        lines.append('$var wire 1 %s %s $end' % (code, name))
    lines += ['$upscope $end', '$enddefinitions $end', '#0', '0C', '1L', '0D', '0O']
    time = 1
    lines += ['#%d' % time, '0L']
    for bit in bits:
        time += 1
        lines += ['#%d' % time, '0C', '%dD' % bit]
        time += 1
        lines += ['#%d' % time, '1C']
    lines += ['#%d' % (time + 1), '0C', '0D', '#%d' % (time + 2), '1L', '#%d' % (time + 3)]
    return '\n'.join(lines) + '\n'


if __name__ == '__main__':
    if shutil.which('sigrok-cli') is None:
        print('sigrok-cli is not installed (Debian package sigrok-cli): skipped')
        sys.exit(77)
    KLDCTL, DECODERS, README = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1], verbosity=2)
