#include "rdmlprep/unique_tissues.h"

#include <unordered_map>

#include "engine/correction_model.h"
#include "engine/data_table.h"
#include "engine/text_util.h"

namespace velmora {

void determine_unique_tissues(DataTable& data_table, DataTable& tissue_table,
                              const std::vector<std::string>& annotations,
                              const std::function<void()>& pump) {
    const int names = static_cast<int>(annotations.size());
    std::vector<int> columns;  // -1 for a name that is no header: its cells count as empty
    columns.reserve(annotations.size());
    for (const std::string& name : annotations) columns.push_back(data_table.find_header(name));

    DataTable tissues(names + 1, 1);
    tissues.set_cell(0, 0, "ID");
    for (int a = 0; a < names; ++a) tissues.set_cell(a + 1, 0, annotations[static_cast<size_t>(a)]);

    data_table.append_column("tissueID");
    const int tissue_column = data_table.col_count() - 1;
    // Tissue number by lower-cased key. The header row and the empty spare row of the
    // tissue table take part in no look-up, so no key can fall on them.
    std::unordered_map<std::string, int> numbers;
    std::string key;
    for (int r = 1; r < data_table.row_count(); ++r) {
        if (pump) pump();
        key.clear();
        for (int column : columns) {
            if (column >= 0) append_key_part(key, data_table.cell(column, r));
        }
        const auto [found, added] = numbers.try_emplace(lower_ascii(key), tissues.row_count());
        if (added) {
            const int row = tissues.row_count();
            tissues.set_row_count(row + 1);
            tissues.set_cell(0, row, std::to_string(row));
            for (int a = 0; a < names; ++a) {
                const int column = columns[static_cast<size_t>(a)];
                if (column >= 0) tissues.set_cell(a + 1, row, data_table.cell(column, r));
            }
        }
        data_table.set_cell(tissue_column, r, std::to_string(found->second));
    }
    tissue_table = std::move(tissues);
}

}  // namespace velmora
