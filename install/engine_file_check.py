#!/usr/bin/env python3
"""Whether provisioning keeps the data folder's copy of a packaged engine file.

usage: engine_file_check.py PACKAGED COPY

Exit 0: the copy is a sound optimized file (footer mark and the CRC-32 of its body) whose
footer date is the packaged file's or newer, such as a signature update put in force; it stays.
Exit 1: the copy is missing, damaged or older; the packaged file goes in its place.
Exit 2: bad arguments.

The 276-byte footer ends every optimized file: mark 0x1601, type, kinds, date, CRC-32 of the
body, all little-endian u32, then text and fill.
"""

import struct
import sys
import zlib

FOOTER = 276
MARK = 0x00001601


def footer_date(path):
    """The footer date of a sound optimized file, or None."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return None
    if len(data) < FOOTER:
        return None
    mark, _type, _kinds, date, crc = struct.unpack_from("<5I", data, len(data) - FOOTER)
    if mark != MARK or zlib.crc32(data[:-FOOTER]) & 0xFFFFFFFF != crc:
        return None
    return date


def main(argv):
    if len(argv) != 3:
        print(__doc__.splitlines()[2], file=sys.stderr)
        return 2
    packaged, copy = footer_date(argv[1]), footer_date(argv[2])
    if copy is None:
        return 1
    return 0 if packaged is None or copy >= packaged else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
