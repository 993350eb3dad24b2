##
## This file is part of kld-testbench.
##
## Decodes a chain of up to 16 KLD5310/KLD5312 LED display drivers from the spi
## decoder's transfers.
##

import sigrokdecode as srd
from collections import namedtuple

'''
OUTPUT_PYTHON format:

Packet:
[<ptype>, <driver>, <address>, <value>]

<ptype>:
 - 'WRITE': a frame <driver> latched: <value> written to register <address>
   (address 0, the No-Op, changes nothing).
 - 'READ': <driver> handed back <value> on DOUT, the value of register <address>
   (the read-request bit cleared) that the latch before asked for.

<driver> counts as the bench counts: 1 is the driver whose DIN is wired to the PC.
The packet spans the frame's bits on DIN (WRITE) or DOUT (READ).
'''

# One 16-bit frame of the wire: the address byte, then the data byte, MSB first.
Frame = namedtuple('Frame', ['ss', 'es', 'val'])

FRAME_BITS = 16
MAX_DRIVERS = 16
DRIVERS_CHOICES = ('auto',) + tuple(str(n) for n in range(1, MAX_DRIVERS + 1))
READ_REQUEST = 0x80
NO_OP = 0x00
# The register the low four address bits name, as the bench names them; the chip
# ignores bits 4 to 6 of the address.
REGISTER_NAMES = {
    0x0: 'no-op', 0x1: 'digit0', 0x2: 'digit1', 0x3: 'digit2', 0x4: 'digit3',
    0x5: 'digit4', 0x6: 'digit5', 0x7: 'digit6', 0x8: 'digit7', 0x9: 'decode',
    0xA: 'intensity', 0xB: 'scan-limit', 0xC: 'shutdown', 0xF: 'test',
}

ANN_WRITE, ANN_NO_OP, ANN_READ, ANN_ANSWER, ANN_WARNING, ANN_LATCH = range(6)


def register_text(address):
    '''"intensity", or "intensity (address 1A)" for an address with bits 4 to 6 set,
    or "address 0D" for one that names no register.'''
    plain = address & ~READ_REQUEST
    name = REGISTER_NAMES.get(plain & 0x0F)
    if name is None:
        return 'address %02X' % plain
    if plain > 0x0F:
        return '%s (address %02X)' % (name, plain)
    return name


def frame_text(frame):
    '''What a driver does with a latched frame, without its number.'''
    address, data = frame >> 8, frame & 0xFF
    if address & READ_REQUEST:
        return 'read ' + register_text(address)
    if address & 0x0F == NO_OP:
        return 'no-op'
    return '%s = %02X' % (register_text(address), data)


def group_frames(words, word_bits, from_end):
    '''The 16-bit frames in the words of one line, and the bits left over. A chain
    latches the last bits shifted, so frames going in count from the end; what
    comes out on DOUT counts from the start.'''
    per_frame = FRAME_BITS // word_bits
    count = len(words) // per_frame
    left = len(words) - count * per_frame
    start = left if from_end else 0
    frames = []
    for k in range(start, start + count * per_frame, per_frame):
        group = words[k:k + per_frame]
        value = 0
        for word in group:
            value = (value << word_bits) | word.val
        frames.append(Frame(group[0].ss, group[-1].es, value))
    return frames, left * word_bits


class OptionError(Exception):
    pass


class Decoder(srd.Decoder):
    api_version = 3
    id = 'kld53xx'
    name = 'KLD53xx'
    longname = 'KLD5310/KLD5312 LED display driver chain'
    desc = 'Register writes and read-backs of a daisy chain of LED display drivers.'
    # As resources/copyright says: the repository states no licence yet.
    license = 'all-rights-reserved'
    inputs = ['spi']
    outputs = ['kld53xx']
    tags = ['Display']
    options = (
        {'id': 'drivers', 'desc': 'Drivers in the chain', 'default': 'auto',
            'values': DRIVERS_CHOICES},
    )
    annotations = (
        ('write', 'Register write'),
        ('no-op', 'No-Op'),
        ('read', 'Read request'),
        ('answer', 'Value read back'),
        ('warning', 'Warning'),
        ('latch', 'Latch'),
    )
    annotation_rows = (
        ('writes', 'Writes', (ANN_WRITE, ANN_NO_OP)),
        ('reads', 'Reads', (ANN_READ, ANN_ANSWER)),
        ('warnings', 'Warnings', (ANN_WARNING,)),
        ('latches', 'Latches', (ANN_LATCH,)),
    )

    def __init__(self):
        self.reset()

    def reset(self):
        self.word_bits = None
        # The read requests of the latch before, {driver: address}, and the chain's
        # length then: their answers come out on DOUT during the next transfer.
        self.requests = {}
        self.request_chain = 0

    def start(self):
        self.out_ann = self.register(srd.OUTPUT_ANN)
        self.out_python = self.register(srd.OUTPUT_PYTHON)
        drivers = self.options['drivers']
        if drivers not in DRIVERS_CHOICES:
            raise OptionError('drivers is auto or the chain\'s length, 1 to %d, not "%s"' %
                              (MAX_DRIVERS, drivers))
        self.drivers = None if drivers == 'auto' else int(drivers)

    def decode(self, ss, es, data):
        ptype = data[0]
        if ptype == 'BITS':
            bits = data[1] if data[1] is not None else data[2]
            self.word_bits = len(bits)
        elif ptype == 'TRANSFER':
            self.transfer(ss, es, data[1] or [], data[2] or [])

    def warn(self, ss, es, text):
        self.put(ss, es, self.out_ann, [ANN_WARNING, [text]])

    def transfer(self, ss, es, mosi, miso):
        word_bits = self.word_bits or FRAME_BITS
        if FRAME_BITS % word_bits != 0:
            self.warn(ss, es, 'spi word size %d: set it to 1 or 16' % word_bits)
            self.requests = {}
            return
        frames, left = group_frames(mosi, word_bits, True)
        answers, _ = group_frames(miso, word_bits, False)
        if left:
            self.warn(ss, frames[0].ss if frames else es,
                      'transfer of %d bits: %d bits before the first whole 16-bit '
                      'frame fell out of the chain' % (len(frames) * FRAME_BITS + left, left))
        chain = self.drivers if self.drivers is not None else len(frames)
        if self.drivers is not None and len(frames) != chain:
            self.warn(ss, es, self.count_warning(len(frames), chain))
        elif not frames:
            self.warn(ss, es, 'latch without frames: every driver latches its register again')
        # The last frame shifted stays in driver 1; frames beyond the chain passed
        # through it and out on DOUT.
        latched = {}
        items = []
        for driver in range(1, min(chain, len(frames)) + 1):
            frame = frames[len(frames) - driver]
            latched[driver] = frame.val
            items.append(self.frame_item(driver, frame))
        items += self.answer_items(ss, es, answers)
        items.sort(key=lambda item: item[0])
        for item_ss, item_es, ann, python in items:
            self.put(item_ss, item_es, self.out_ann, ann)
            if python is not None:
                self.put(item_ss, item_es, self.out_python, python)
        if latched:
            self.put(ss, es, self.out_ann, [ANN_LATCH, [self.latch_text(latched, chain)]])
        self.requests = {d: v >> 8 for d, v in latched.items() if (v >> 8) & READ_REQUEST}
        self.request_chain = chain

    def count_warning(self, count, chain):
        text = 'latch of %d frames for a chain of %d drivers' % (count, chain)
        if count > chain:
            return text + ': the first %d passed through to DOUT' % (count - chain)
        return text + ': drivers %d to %d latch what their registers held' % (count + 1, chain)

    def frame_item(self, driver, frame):
        address, data = frame.val >> 8, frame.val & 0xFF
        text = 'driver %d: %s' % (driver, frame_text(frame.val))
        if address & READ_REQUEST:
            ann = [ANN_READ, [text]]
            python = None
        else:
            ann = [ANN_NO_OP if address & 0x0F == NO_OP else ANN_WRITE, [text]]
            python = ['WRITE', driver, address, data]
        if register_text(address).startswith('address'):
            self.warn(frame.ss, frame.es, 'driver %d: %s names no register' %
                      (driver, register_text(address)))
        return (frame.ss, frame.es, ann, python)

    def answer_items(self, ss, es, answers):
        '''The values the drivers asked by the latch before hand back: driver d's
        register, address byte first, is frame (chain - d) on DOUT.'''
        items = []
        for driver, address in sorted(self.requests.items()):
            index = self.request_chain - driver
            name = register_text(address)
            if index >= len(answers):
                self.warn(ss, es, 'driver %d: no answer to read %s on DOUT (DOUT not '
                          'captured, or the transfer ended before it)' % (driver, name))
                continue
            answer = answers[index]
            if answer.val >> 8 != address:
                self.warn(answer.ss, answer.es,
                          'driver %d: DOUT shows %04X, not the answer to read %s (%02X, '
                          'then the value)' % (driver, answer.val, name, address))
                continue
            value = answer.val & 0xFF
            items.append((answer.ss, answer.es,
                          [ANN_ANSWER, ['driver %d: %s is %02X' % (driver, name, value)]],
                          ['READ', driver, address & ~READ_REQUEST, value]))
        return items

    def latch_text(self, latched, chain):
        texts = {frame_text(v) for v in latched.values()}
        if len(texts) == 1 and len(latched) == chain:
            return 'all drivers: ' + texts.pop()
        changes = ['driver %d: %s' % (d, frame_text(v))
                   for d, v in sorted(latched.items(), reverse=True)
                   if frame_text(v) != 'no-op']
        return '; '.join(changes) if changes else 'no-op'
