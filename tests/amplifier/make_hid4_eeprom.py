#!/usr/bin/env python3
"""Writes a HID amplifier memory image, built here from the layout table
alone, so that the program's reader is checked against an independent
writer.

    make_hid4_eeprom.py OUT [--flip-crc-bit]
"""

import struct
import sys

LENGTH_KEY = 0x07D8
CRC_INITIAL = 0x2007

SERIAL = 4242
CHANNELS = [
    # type, x, y, uV trim, kOhm trim, name, impedance frequency index
    (0, 2, 0, 5, -3, "Fp1", 0),
    (0, 4, 0, -7, 2, "Fp2", 1),
    (0, 3, 2, 0, 0, "Cz", 0),
    (0, 0, 2, 12, -12, "A1", 1),
]


def crc16(data, crc):
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


def build():
    fields = struct.pack("<HHH", 2, 3, SERIAL)
    fields += struct.pack("<fffff", 199.50125, 0.024801587, 0.0013778659, 18263.066, 7.5e-05)
    frequencies = [65.835, 62.843]
    fields += struct.pack("<H", len(frequencies))
    fields += b"".join(struct.pack("<f", f) for f in frequencies)
    fields += struct.pack("<ii", 0, len(CHANNELS))
    for kind, x, y, uv, kohm, name, index in CHANNELS:
        encoded = name.encode("cp1251")
        fields += struct.pack("<BBBbbB", kind, x, y, uv, kohm, len(encoded))
        fields += encoded + struct.pack("<B", index)
    length = 16 + 4 + len(fields) + 2
    header = struct.pack("<HH", length, length ^ LENGTH_KEY)
    device_area = bytes(range(0xA0, 0xB0))
    crc = crc16(header + fields, CRC_INITIAL)
    return device_area + header + fields + struct.pack("<H", crc)


def main():
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and sys.argv[2] != "--flip-crc-bit"):
        sys.exit(__doc__)
    image = bytearray(build())
    if len(sys.argv) == 3:
        image[-2] ^= 0x01
    with open(sys.argv[1], "wb") as out:
        out.write(image)


if __name__ == "__main__":
    main()
