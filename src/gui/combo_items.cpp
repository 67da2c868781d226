/*
 * Fills a combo box from a vector of strings, comparing the converted texts with the present items
 * before it rewrites them.
 */
#include "gui/combo_items.h"

namespace velmora {

QStringList to_list(const std::vector<std::string>& items) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(items.size()));
    for (const auto& item : items) list << QString::fromStdString(item);
    return list;
}

void set_combo_items(QComboBox* box, const std::vector<std::string>& items) {
    const QStringList texts = to_list(items);
    // Comparing the counts first keeps texts[i] in range in the loop.
    bool same = box->count() == texts.size();
    for (int i = 0; same && i < box->count(); ++i) same = box->itemText(i) == texts[i];
    if (!same) {
        box->clear();
        box->addItems(texts);
    }
}

}  // namespace velmora
