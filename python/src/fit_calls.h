// SPDX-License-Identifier: MIT
// tolvex.fit() as the native module serves it: identical points fitted by
// the library's one fit (lib/fitting), the fit's report as arrays, its
// application to arrays with or without the residual distribution, and
// the fit file's text both ways.  The Python layer (tolvex/fitting.py)
// checks and shapes what users give; this layer checks the shapes again,
// so that a wrong call raises instead of reading past an array.
#pragma once

#include <pybind11/pybind11.h>

namespace tolvex::python {

void addFitCalls(pybind11::module_ &module);

}  // namespace tolvex::python
