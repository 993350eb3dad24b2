##
## This file is part of kld-testbench.
##
## Decodes a chain of up to 16 KLD5310/KLD5312 LED display drivers, stacked on the spi
## decoder.
##

'''
Decodes what went over the wire of a chain of KLD5310 (3-wire, LOAD) or KLD5312
(SPI, CS) LED display drivers: each latch as one register write or read request
per driver, numbered as the bench numbers them (driver 1 is the one whose DIN is
wired to the PC, so the first frame shifted is the last driver's), and the
values the drivers hand back on DOUT after a read request.

Stack it on the spi decoder with CLK, MOSI = DIN, MISO = DOUT, CS# = LOAD/CS
(active low, also for the KLD5310's LOAD), mode 0 (CPOL 0, CPHA 0), MSB first.
Word size 1 lets this decoder count every bit of a transfer and warn about a
frame cut short; with word size 16 the spi decoder drops the bits of an
incomplete word before they reach it.

Option "drivers": the chain's length, 1 to 16, or auto: as many drivers as each
latch has frames.
'''

from .pd import Decoder
