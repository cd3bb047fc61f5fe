# SPDX-License-Identifier: MIT
"""Imports the tolvex package from an installed prefix (PYTHONPATH names its
site directory) and checks that it runs from there with its own grid.

    use_installed_package.py PREFIX
"""
import os
import sys

import tolvex

prefix = os.path.realpath(sys.argv[1])
package = os.path.realpath(os.path.dirname(tolvex.__file__))
assert package.startswith(prefix + os.sep), f"imported from {package}, not {prefix}"
assert os.path.dirname(tolvex._native.__file__) == os.path.dirname(tolvex.__file__)
grid = os.path.realpath(tolvex.find_grid())
assert grid == os.path.join(package, "BeTA2007.gsb"), f"grid {grid}"
assert os.path.isfile(os.path.join(package, "__init__.pyi"))

easting, northing = tolvex.Transformer("gk2", "utm").transform(2544876.5, 5471344.1)
print(f"{easting:.4f} {northing:.4f}")
