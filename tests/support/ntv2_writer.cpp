// SPDX-License-Identifier: MIT
#include "support/ntv2_writer.h"

#include <bit>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace tolvex::testing {
namespace {

class RecordWriter {
public:
    explicit RecordWriter(std::vector<unsigned char> &bytes) : bytes_(bytes) {}

    void key(const std::string &key) {
        for (std::size_t i = 0; i < 8; ++i) bytes_.push_back(i < key.size() ? key[i] : ' ');
    }
    void integer(const std::string &name, int32_t value) {
        key(name);
        integerValue(value);
    }
    void integerValue(int32_t value) {
        little(std::bit_cast<uint32_t>(value), 4);
        little(0, 4);
    }
    void real(const std::string &name, double value) {
        key(name);
        little(std::bit_cast<uint64_t>(value), 8);
    }
    void text(const std::string &name, const std::string &value) {
        key(name);
        key(value);
    }
    void node(float latShift, float lonShift) {
        for (float value : {latShift, lonShift, 0.0f, 0.0f}) little(std::bit_cast<uint32_t>(value), 4);
    }

private:
    void little(uint64_t value, int size) {
        for (int i = 0; i < size; ++i) bytes_.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
    std::vector<unsigned char> &bytes_;
};

}  // namespace

Ntv2SubGrid regularSubGrid(double sLat, double nLat, double eLong, double wLong, double latInc,
                           double longInc,
                           const std::function<NodeShift(int row, int column)> &shiftAt) {
    Ntv2SubGrid subGrid{sLat, nLat, eLong, wLong, latInc, longInc, {}, {}, {}, {}, "NONE"};
    const int rows = static_cast<int>(std::lround((nLat - sLat) / latInc)) + 1;
    const int columns = static_cast<int>(std::lround((wLong - eLong) / longInc)) + 1;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const NodeShift shift = shiftAt(row, column);
            subGrid.latShifts.push_back(shift.lat);
            subGrid.lonShifts.push_back(shift.lon);
        }
    }
    return subGrid;
}

std::vector<unsigned char> ntv2Bytes(const Ntv2Grid &grid) {
    std::vector<unsigned char> bytes;
    RecordWriter out(bytes);
    out.integer("NUM_OREC", grid.numOrec);
    out.key(grid.numSrecKey);  // possibly wrong, for the identification check
    out.integerValue(grid.numSrec);
    out.integer("NUM_FILE", grid.numFile.value_or(static_cast<int32_t>(grid.subGrids.size())));
    out.text("GS_TYPE", "SECONDS");
    out.text("VERSION", "NTv2.0");
    out.text("SYSTEM_F", "DHDN90");
    out.text("SYSTEM_T", "ETRS89");
    out.real("MAJOR_F", grid.majorFrom);
    out.real("MINOR_F", grid.minorFrom);
    out.real("MAJOR_T", grid.majorTo);
    out.real("MINOR_T", grid.minorTo);
    for (int i = 0; i < grid.overviewPadding; ++i) out.text("PADDING", "");

    int index = 0;
    for (const Ntv2SubGrid &subGrid : grid.subGrids) {
        if (subGrid.latShifts.size() != subGrid.lonShifts.size())
            throw std::invalid_argument("latitude and longitude shifts differ in number");
        out.text("SUB_NAME", subGrid.name.empty() ? "SUB" + std::to_string(index) : subGrid.name);
        out.text("PARENT", subGrid.parent);
        ++index;
        out.text("CREATED", "01-01-26");
        out.text("UPDATED", "01-01-26");
        out.real("S_LAT", subGrid.sLat);
        out.real("N_LAT", subGrid.nLat);
        out.real("E_LONG", subGrid.eLong);
        out.real("W_LONG", subGrid.wLong);
        out.real("LAT_INC", subGrid.latInc);
        out.real("LONG_INC", subGrid.longInc);
        out.integer("GS_COUNT",
                    subGrid.gsCount.value_or(static_cast<int32_t>(subGrid.latShifts.size())));
        for (int i = 0; i < grid.subGridPadding; ++i) out.text("PADDING", "");
        for (std::size_t i = 0; i < subGrid.latShifts.size(); ++i)
            out.node(subGrid.latShifts[i], subGrid.lonShifts[i]);
    }
    out.text("END", "");
    return bytes;
}

void writeBytes(const std::string &path, const std::vector<unsigned char> &bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
}

void writeNtv2File(const std::string &path, const Ntv2Grid &grid) {
    writeBytes(path, ntv2Bytes(grid));
}

}  // namespace tolvex::testing
