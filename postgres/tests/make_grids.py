# SPDX-License-Identifier: MIT
"""Writes two NTv2 grids for the extension's grid tests into the folder
given: zero.gsb, DHDN90 to ETRS89 with every shift zero over 9.0 to 9.3 E
and 48.7 to 48.9 N (Stuttgart), which a chain takes before BeTA2007 there;
and misfit.gsb, BeTA2007 with its source ellipsoid made Krassowsky's, a
grid for another datum shift.

NTv2 records are 8 bytes of name and 8 of value, little-endian here;
bounds and spacing in arc-seconds, longitudes positive west."""
import struct
import sys

BETA2007 = "/usr/share/proj/BETA2007.gsb"
RECORD = 16
MAJOR_F = 7 * RECORD  # the overview's eighth record, then MINOR_F


def record(name, value):
    key = name.ljust(8).encode("ascii")
    if isinstance(value, int):
        return key + struct.pack("<i4x", value)
    if isinstance(value, float):
        return key + struct.pack("<d", value)
    return key + value.ljust(8).encode("ascii")


def zero_grid():
    south, north, east, west, step = 48.7 * 3600, 48.9 * 3600, -9.3 * 3600, -9.0 * 3600, 360.0
    rows = round((north - south) / step) + 1
    columns = round((west - east) / step) + 1
    out = b"".join([
        record("NUM_OREC", 11), record("NUM_SREC", 11), record("NUM_FILE", 1),
        record("GS_TYPE", "SECONDS"), record("VERSION", "NTv2.0"),
        record("SYSTEM_F", "DHDN90"), record("SYSTEM_T", "ETRS89"),
        record("MAJOR_F", 6377397.155), record("MINOR_F", 6356078.963),
        record("MAJOR_T", 6378137.0), record("MINOR_T", 6356752.314),
        record("SUB_NAME", "ZERO"), record("PARENT", "NONE"),
        record("CREATED", "01-01-27"), record("UPDATED", "01-01-27"),
        record("S_LAT", south), record("N_LAT", north),
        record("E_LONG", east), record("W_LONG", west),
        record("LAT_INC", step), record("LONG_INC", step),
        record("GS_COUNT", rows * columns),
    ])
    out += struct.pack("<4f", 0.0, 0.0, 0.0, 0.0) * (rows * columns)
    return out + record("END", "")


def main(folder):
    with open(f"{folder}/zero.gsb", "wb") as f:
        f.write(zero_grid())
    grid = bytearray(open(BETA2007, "rb").read())
    assert grid[MAJOR_F:MAJOR_F + 8] == b"MAJOR_F "
    grid[MAJOR_F + 8:MAJOR_F + 16] = struct.pack("<d", 6378245.0)
    grid[MAJOR_F + RECORD + 8:MAJOR_F + RECORD + 16] = struct.pack("<d", 6356863.019)
    with open(f"{folder}/misfit.gsb", "wb") as f:
        f.write(grid)


if __name__ == "__main__":
    main(sys.argv[1])
