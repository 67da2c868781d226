#pragma once

// The two-plate fixture of the tests that correct a block of a running office, and the
// check of the corrected-data sheet that such a correction writes back.

#include <gtest/gtest.h>

#include <cmath>

#include "spreadsheet/sheet_value.h"

namespace velmora::testing {

// Two plates that measure samples A and B, the second plate at twice the first, as the
// block of a sheet: headers plate, sample, N0 in its first row. The values lie below 5,
// where no one takes them for cycle numbers.
inline Block plates_block() {
    const char* rows[][3] = {{"plate", "sample", "N0"},
                             {"1", "A", "1"},
                             {"1", "B", "2"},
                             {"2", "A", "2"},
                             {"2", "B", "4"}};
    Block block(5, 3);
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 3; ++c) block.at(r + 1, c + 1) = cellvalue(rows[r][c]);
    }
    return block;
}

// Checks a corrected-data sheet of plates_block() read back from the office: the title,
// then below the factors and the history the data's header row with "r_N0" two columns
// right of "sample", and the four corrected values (each sample at its geometric mean
// over both plates).
inline void expect_corrected_plates(const Block& written) {
    EXPECT_EQ(written.at(1, 1), SheetValue::of_text("FACTOR CORRECTION"));
    int header_row = 0;
    int corrected_col = 0;
    for (int r = 1; r <= written.rows() && header_row == 0; ++r) {
        for (int c = 3; c <= written.columns(); ++c) {
            if (written.at(r, c) == SheetValue::of_text("r_N0") &&
                written.at(r, c - 2) == SheetValue::of_text("sample")) {
                header_row = r;
                corrected_col = c;
            }
        }
    }
    ASSERT_GT(header_row, 0) << "the corrected column's header";
    for (int r = header_row + 1; r <= header_row + 4; ++r) {
        const SheetValue& sample = written.at(r, corrected_col - 2);
        const SheetValue& corrected = written.at(r, corrected_col);
        ASSERT_EQ(corrected.kind, SheetValue::Kind::number) << r;
        const double expected = sample.text == "A" ? std::sqrt(2.0) : 2 * std::sqrt(2.0);
        EXPECT_NEAR(corrected.number, expected, 1e-9) << r;
    }
}

}  // namespace velmora::testing
