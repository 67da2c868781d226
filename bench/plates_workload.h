#pragma once

// The workload of the spreadsheet-link benchmarks: a block of 100,000 cases x 10
// variables as a qPCR export holds them, the dialogs answered with fixed choices, and the
// read and correction that precede a save.

#include <random>
#include <string>

#include "app/excel_handlers.h"
#include "app/main_presenter.h"
#include "spreadsheet/sheet_value.h"

namespace velmora::bench {

constexpr int kCases = 100'000;
constexpr int kVariables = 10;

// The plates of an experiment, headers in the first row: plate 1..20 (session), sample
// s1..s50, N0 with a plate effect, and further numeric and text variables.
inline Block plates_block() {
    Block block(kCases + 1, kVariables);
    const char* headers[kVariables] = {"plate", "sample", "N0",   "Cq",   "E",
                                       "well",  "target", "flag", "dose", "note"};
    for (int c = 0; c < kVariables; ++c) block.at(1, c + 1) = SheetValue::of_text(headers[c]);
    std::mt19937 rng(11);
    std::lognormal_distribution<double> n0(0.0, 1.0);
    std::normal_distribution<double> cq(25.0, 3.0);
    for (int k = 0; k < kCases; ++k) {
        const int r = k + 2;
        const int plate = 1 + k % 20;
        block.at(r, 1) = SheetValue::of_number(plate);
        block.at(r, 2) = SheetValue::of_text("s" + std::to_string(1 + (k / 20) % 50));
        block.at(r, 3) = SheetValue::of_number(n0(rng) * (1.0 + plate * 0.05));
        block.at(r, 4) = SheetValue::of_number(cq(rng));
        block.at(r, 5) = SheetValue::of_number(1.9 + (k % 7) * 0.01);
        block.at(r, 6) = SheetValue::of_text("A" + std::to_string(1 + k % 12));
        block.at(r, 7) = SheetValue::of_text(k % 2 == 0 ? "GAPDH" : "ACTB");
        block.at(r, 8) = SheetValue::of_number(k % 3);
        block.at(r, 9) = SheetValue::of_number(0.5 * (k % 9));
        block.at(r, 10) = k % 100 == 0 ? SheetValue::of_text("check") : SheetValue();
    }
    return block;
}

// Reads the whole block of the active sheet; where the results go is the benchmark's.
class WholeBlockDialogs : public ExcelDialogs {
  public:
    bool read(SpreadsheetBackend& backend, Texcelread& record) override {
        record.book = backend.active_workbook_name();
        record.sheet = backend.active_sheet_name();
        record.startcol = 1;
        record.stopcol = kVariables;
        record.startrow = 1;
        record.stoprow = kCases + 1;
        record.missval = "-999";
        return true;
    }
};

// Reads the block into the window's table and corrects N0 by plate; false when no
// corrected column came of it.
inline bool read_and_correct(Tmainform& form, ExcelHandlers& excel) {
    form.run([&] { excel.ReaddatafromExcel1Click(); });
    form.run([&] {
        form.definition.sessionchoiceChange(0);  // plate
        form.definition.valuechoiceChange(2);    // N0
        form.calcbutClick();
    });
    return form.model.data_table.col_count() == kVariables + 3;
}

}  // namespace velmora::bench
