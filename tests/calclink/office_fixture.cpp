#include "office_fixture.h"

#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cstdlib>
#include <rtl/bootstrap.hxx>

namespace velmora::testing {
namespace {

using css::uno::Reference;
using css::uno::UNO_QUERY_THROW;

rtl::OUString to_ou(const std::string& text) {
    return rtl::OUString(text.data(), static_cast<sal_Int32>(text.size()), RTL_TEXTENCODING_UTF8);
}

Reference<css::table::XCell> office_cell(const OfficeAddress& office, int col, int row) {
    static const Reference<css::uno::XComponentContext>* local = [] {
        rtl::Bootstrap::set("URE_MORE_TYPES",
                            "file://" VELMORA_OFFICE_PROGRAM_DIR "/types/offapi.rdb");
        rtl::Bootstrap::set("URE_MORE_SERVICES", rtl::OUString());
        return new Reference<css::uno::XComponentContext>(
            cppu::defaultBootstrap_InitialComponentContext());
    }();
    Reference<css::bridge::XUnoUrlResolver> resolver = css::bridge::UnoUrlResolver::create(*local);
    Reference<css::uno::XComponentContext> remote(
        resolver->resolve(to_ou("uno:" + office.connection() + ";urp;StarOffice.ComponentContext")),
        UNO_QUERY_THROW);
    Reference<css::frame::XDesktop2> desktop = css::frame::Desktop::create(remote);
    Reference<css::frame::XModel> model(desktop->getCurrentComponent(), UNO_QUERY_THROW);
    Reference<css::sheet::XSpreadsheetView> view(model->getCurrentController(), UNO_QUERY_THROW);
    return view->getActiveSheet()->getCellByPosition(col - 1, row - 1);
}

}  // namespace

std::optional<OfficeAddress> test_office() {
    const char* pipe = std::getenv("VELMORA_TEST_OFFICE_PIPE");
    if (pipe == nullptr || *pipe == '\0') return std::nullopt;
    return OfficeAddress::parse(pipe);
}

bool office_required() {
    const char* required = std::getenv("VELMORA_REQUIRE_OFFICE");
    return required != nullptr && *required != '\0';
}

std::string no_office_text() {
    return "No test office: VELMORA_TEST_OFFICE_PIPE is not set. Run the tests through "
           "tests/calclink/with_office.sh (./dev.sh test does) to test the Calc link.";
}

void put_formula(const OfficeAddress& office, int col, int row, const std::string& formula) {
    office_cell(office, col, row)->setFormula(to_ou(formula));
}

std::string shown_text(const OfficeAddress& office, int col, int row) {
    Reference<css::text::XText> text(office_cell(office, col, row), UNO_QUERY_THROW);
    const rtl::OString bytes = rtl::OUStringToOString(text->getString(), RTL_TEXTENCODING_UTF8);
    return std::string(bytes.getStr(), static_cast<std::size_t>(bytes.getLength()));
}

}  // namespace velmora::testing
