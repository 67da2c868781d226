#pragma once

#include "app/control_state.h"

namespace velmora {

// The main menu. The items are carried out by the view (reading, saving, the
// information windows); the presenter keeps what is shown.
struct MainMenu {
    MenuItemState File{"&File"};
    MenuItemState ReaddatafromExcel1{"&Read data from Excel"};
    MenuItemState AdddatafromExcel1{"&Add data from Excel"};
    MenuItemState SavetoExcel1{"Save corrected N0 to &Excel"};
    MenuItemState PrepareforRDMLOuput1{"&Prepare for RDML Ouput"};
    MenuItemState ReadRDMLData1{"Read &Data from RDML"};
    MenuItemState AddDataFromRDML1{"Add Data &From RDML"};
    MenuItemState SavetoRDML111{"Save to RDML 1.1"};
    MenuItemState SavetoRDML121{"Save to RDML 1.2"};
    MenuItemState Exit1{"e&Xit"};
    MenuItemState HelpMenu{"&Help"};
    MenuItemState Help2{"&Help"};
    MenuItemState Disclaimer1{"&Disclaimer"};
    MenuItemState About1{"&About"};
};

}  // namespace velmora
