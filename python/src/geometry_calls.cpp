// SPDX-License-Identifier: MIT
#include "geometry_calls.h"

#include <pybind11/numpy.h>

#include <memory>
#include <string>

namespace tolvex::python {

namespace {

// A buffer held for the length of the call, so that a bytearray cannot be
// resized (and its bytes moved) while the core reads it without the lock.
struct HeldBuffer {
    Py_buffer view{};
    ~HeldBuffer() { PyBuffer_Release(&view); }
};

std::string typeName(PyObject *object) { return Py_TYPE(object)->tp_name; }

}  // namespace

py::array noneArray(std::size_t count) {
    py::array objects(py::dtype("O"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(count)});
    PyObject **slots = static_cast<PyObject **>(objects.mutable_data());
    for (std::size_t i = 0; i < count; ++i) {
        // numpy leaves a new object array's slots null.
        Py_INCREF(Py_None);
        Py_XDECREF(slots[i]);
        slots[i] = Py_None;
    }
    return objects;
}

void runCore(const Transformation &t, const GeometryRequest &request,
             const std::vector<WkbView> &views, GeometryBatch &batch) {
    // Made for the call: a GeometryTransformer serves one thread, and the
    // package's Transformers serve any number.
    GeometryTransformer transformer(t.grids, t.source, t.target, request.form);
    transformer.setQuasigeoid(t.quasigeoid);
    transformer.setThreads(request.threads);
    transformer.transform(views.data(), views.size(), batch);
}

py::tuple resultArrays(const GeometryBatch &batch, const std::vector<std::size_t> &positions,
                       std::size_t count) {
    py::array_t<uint16_t> status(static_cast<py::ssize_t>(count));
    py::array_t<int64_t> point(static_cast<py::ssize_t>(count));
    uint16_t *statusOut = status.mutable_data();
    int64_t *pointOut = point.mutable_data();
    std::fill(statusOut, statusOut + count, uint16_t{0});
    std::fill(pointOut, pointOut + count, int64_t{-1});
    py::object refused = py::none();
    for (std::size_t k = 0; k < batch.size(); ++k) {
        const GeometryResult &result = batch.results[k];
        const std::size_t at = positions[k];
        if (result.status == GeometryStatus::pointFailed) {
            statusOut[at] = static_cast<uint16_t>(result.error);
            pointOut[at] = static_cast<int64_t>(result.point);
        } else if (result.status != GeometryStatus::transformed && refused.is_none()) {
            refused = py::make_tuple(at, describeResult(result, MessageLanguage::english));
        }
    }
    return py::make_tuple(std::move(status), std::move(point), std::move(refused));
}

py::tuple transformWkb(const Transformation &t, const py::list &geometries,
                       const GeometryRequest &request) {
    const std::size_t count = geometries.size();
    std::vector<WkbView> views;
    std::vector<std::size_t> positions;
    std::vector<std::unique_ptr<HeldBuffer>> held;
    views.reserve(count);
    positions.reserve(count);
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < count; ++i) {
        PyObject *item = PyList_GET_ITEM(geometries.ptr(), static_cast<py::ssize_t>(i));
        if (item == Py_None) continue;
        WkbView view;
        if (PyBytes_Check(item)) {
            view = {reinterpret_cast<const unsigned char *>(PyBytes_AS_STRING(item)),
                    static_cast<std::size_t>(PyBytes_GET_SIZE(item))};
        } else if (PyUnicode_Check(item)) {
            throw py::type_error("geometry " + std::to_string(i) +
                                 " is str: WKB is bytes (bytes.fromhex() reads hex WKB)");
        } else if (PyObject_CheckBuffer(item)) {
            auto buffer = std::make_unique<HeldBuffer>();
            if (PyObject_GetBuffer(item, &buffer->view, PyBUF_SIMPLE) != 0)
                throw py::error_already_set();
            view = {static_cast<const unsigned char *>(buffer->view.buf),
                    static_cast<std::size_t>(buffer->view.len)};
            held.push_back(std::move(buffer));
        } else {
            throw py::type_error("geometry " + std::to_string(i) + " is " + typeName(item) +
                                 ", not WKB bytes or None");
        }
        views.push_back(view);
        positions.push_back(i);
        bytes += view.size;
    }

    GeometryBatch batch;
    {
        std::optional<py::gil_scoped_release> unlocked;
        if (bytes >= bytesWorthUnlocking || t.readsFiles) unlocked.emplace();
        runCore(t, request, views, batch);
    }

    py::array wkb = noneArray(count);
    PyObject **slots = static_cast<PyObject **>(wkb.mutable_data());
    for (std::size_t k = 0; k < batch.size(); ++k) {
        const GeometryStatus status = batch.results[k].status;
        if (status != GeometryStatus::transformed &&
            !(status == GeometryStatus::pointFailed && request.failedAsEmpty))
            continue;
        const std::span<const unsigned char> out = batch.wkb(k);
        PyObject *object = PyBytes_FromStringAndSize(reinterpret_cast<const char *>(out.data()),
                                                     static_cast<py::ssize_t>(out.size()));
        if (!object) throw py::error_already_set();
        PyObject *&slot = slots[positions[k]];
        Py_DECREF(slot);
        slot = object;
    }
    py::tuple results = resultArrays(batch, positions, count);
    return py::make_tuple(std::move(wkb), results[0], results[1], results[2]);
}

}  // namespace tolvex::python
