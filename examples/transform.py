#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Transforms one Gauss-Krueger coordinate (strip 2, DHDN90) to UTM (ETRS89)
with the BeTA2007 datum shift, then shows the German text of a failing call.

    transform.py [--library PATH] [grid-file]

Standard library only: the seven functions are plain C, ctypes calls them.
"""
import argparse
import ctypes
import os
import struct
import sys

BITS = struct.calcsize("P") * 8

parser = argparse.ArgumentParser()
parser.add_argument("grid", nargs="?", default="/usr/share/proj/BETA2007.gsb")
parser.add_argument("--library", default=f"libtolvex{BITS}.so.3",
                    help="the shared library (default: found by the loader)")
args = parser.parse_args()

tolvex = ctypes.CDLL(args.library)
u16, i32, dbl = ctypes.c_uint16, ctypes.c_int32, ctypes.c_double
tolvex.coordtransbeta.argtypes = [dbl, dbl, u16, u16, u16, i32,
                                  ctypes.POINTER(dbl), ctypes.POINTER(dbl),
                                  u16, u16, u16, i32]
tolvex.setntvbinaryfile.argtypes = [ctypes.c_char_p]
tolvex.geterrorcode.argtypes = [ctypes.POINTER(ctypes.c_char_p)]
for function in (tolvex.coordtransbeta, tolvex.setntvbinaryfile, tolvex.geterrorcode):
    function.restype = i32


def print_last_error():
    # The library copies into a buffer we own; we pass where its address is.
    buffer = ctypes.create_string_buffer(200)
    address = ctypes.cast(buffer, ctypes.c_char_p)
    if tolvex.geterrorcode(ctypes.byref(address)):
        print("Error:", buffer.value.decode("cp1252"))


if not tolvex.setntvbinaryfile(os.fsencode(args.grid)):
    print_last_error()
    sys.exit(1)

easting, northing = dbl(), dbl()
# Strip 2 is in the easting's millions; UTM on the natural zone.
if not tolvex.coordtransbeta(2544876.5, 5471344.1, 2, 162, 0, 0,
                             ctypes.byref(easting), ctypes.byref(northing), 3, 163, 0, 0):
    print_last_error()
    sys.exit(1)
print(f"UTM: {easting.value:.4f} {northing.value:.4f}")

# Paris lies outside the BeTA2007 grid, which covers Germany only.
if tolvex.coordtransbeta(2.3522, 48.8566, 6, 162, 0, 0,
                         ctypes.byref(easting), ctypes.byref(northing), 6, 163, 0, 0):
    sys.exit("unexpected success")
print_last_error()
