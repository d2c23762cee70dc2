#!/usr/bin/python3
"""Takes what ALSA's file plugin pipes to it and stores it with arrival times.

Usage: bb_reader.py OUTFILE.  Every chunk read from standard input is written
to OUTFILE as a record: monotonic arrival time (little-endian double), byte
count (unsigned 32 bit), the bytes.  It reads and writes at once and never
waits on anything else: the game's mixer holds a lock while it writes to us.
"""
import os
import struct
import sys
import time


def main():
    out = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    while True:
        data = os.read(0, 1 << 16)
        if not data:
            break
        os.write(out, struct.pack('<dI', time.monotonic(), len(data)) + data)
    os.close(out)


if __name__ == '__main__':
    main()
