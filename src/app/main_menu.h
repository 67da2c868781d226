#pragma once

#include <array>

#include "app/control_state.h"

namespace velmora {

// A menu item's state with the name the view gives its widget.
struct NamedMenuItem {
    const char* name;
    const MenuItemState* state;
};

// The main menu. The items are carried out by the view (reading, saving, the
// information windows); the presenter keeps what is shown.
struct MainMenu {
    MenuItemState File{"&File"};
    MenuItemState NewAnalysis1{"&New analysis"};
    MenuItemState ReaddatafromExcel1{"&Read data from Excel"};
    MenuItemState AdddatafromExcel1{"&Add data from Excel"};
    MenuItemState SavetoExcel1{"Save corrected N0 to &Excel"};
    MenuItemState PrepareforRDMLOutput1{"&Prepare for RDML Ouput"};
    MenuItemState ReadRDMLData1{"Read &Data from RDML"};
    MenuItemState AddDataFromRDML1{"Add Data &From RDML"};
    MenuItemState SavetoRDML111{"Save to RDML 1.1"};
    MenuItemState SavetoRDML121{"Save to RDML 1.2"};
    MenuItemState Exit1{"e&Xit"};
    MenuItemState HelpMenu{"&Help"};
    MenuItemState Help2{"&Help"};
    MenuItemState Disclaimer1{"&Disclaimer"};
    MenuItemState About1{"&About"};

    // The items of "&File" whose work another part of the program supplies, in menu order.
    std::array<NamedMenuItem, 8> work_items() const {
        return {{{"ReaddatafromExcel1", &ReaddatafromExcel1},
                 {"AdddatafromExcel1", &AdddatafromExcel1},
                 {"SavetoExcel1", &SavetoExcel1},
                 {"PrepareforRDMLOuput1", &PrepareforRDMLOutput1},
                 {"ReadRDMLData1", &ReadRDMLData1},
                 {"AddDataFromRDML1", &AddDataFromRDML1},
                 {"SavetoRDML111", &SavetoRDML111},
                 {"SavetoRDML121", &SavetoRDML121}}};
    }
    // The items the window carries out itself.
    std::array<NamedMenuItem, 5> own_items() const {
        return {{{"NewAnalysis1", &NewAnalysis1},
                 {"Exit1", &Exit1},
                 {"Help2", &Help2},
                 {"Disclaimer1", &Disclaimer1},
                 {"About1", &About1}}};
    }
};

}  // namespace velmora
