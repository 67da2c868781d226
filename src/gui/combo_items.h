#pragma once

#include <QComboBox>
#include <QStringList>
#include <string>
#include <vector>

namespace velmora {

// The texts as a Qt string list.
QStringList to_list(const std::vector<std::string>& items);

// Gives the box these items; a box that already holds them is left alone, so drawing the
// same state again does not rebuild its list.
void set_combo_items(QComboBox* box, const std::vector<std::string>& items);

}  // namespace velmora
