#pragma once

// Criterion lines written as text, one per row:
//
//     # comment rows and empty rows are skipped
//     group = a b
//     AND Cq < 30 35
//     (OR) tissue <> "left lung" liver
//
// The first row holds VARIABLE OPERATOR VALUE...; every later row starts with the
// combination operator that joins it to the row before ((AND), (OR), AND, OR or NOT, any
// letter case). Fields are separated by blanks; a field holding blanks is put in double
// quotes, a quote inside them doubled (""). A text whose only row reads ALL CASES exports
// every case; ALL CASES beside a criterion row, before or after it, is refused.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data_table.h"
#include "export/export_criteria.h"

namespace velmora {

// A row of a criteria text that cannot be used: `line` is its number in the text (from 1).
class CriteriaTextError : public std::runtime_error {
  public:
    CriteriaTextError(int line, const std::string& message)
        : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line) {}
    int line() const { return line_; }

  private:
    int line_;
};

// The criterion lines of a criteria text (LineOrigin::file, each with its row in the
// text); no lines and `all_cases` for ALL CASES.
struct CriteriaText {
    bool all_cases = false;
    std::vector<CriterionLine> lines;
};

// Parses the text; throws CriteriaTextError for a row that breaks the form, an unknown
// operator or combination, a row without values, or a text without rows.
CriteriaText parse_criteria_text(std::string_view text);

// The criteria table the rows give, built as the page's handlers build it. Throws
// CriteriaTextError for a variable that is no data-table column (from column 2), an
// operator that does not suit the variable's texts (missing ones suit every operator), or
// a value of a numeric operator that is no number.
ExportCriteria build_criteria(const DataTable& table, const CriteriaText& text,
                              const MissingCode& missing);

}  // namespace velmora
