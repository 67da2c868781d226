/*
 * Gives the tests a way into a running LibreOffice that does not pass through the link under test,
 * and starts private offices for tests that need to freeze or kill one. The document helpers go
 * from an OfficeAddress to the desktop, then to its current document, the active sheet and a cell,
 * connecting anew on each call. They act on whichever document is active at that moment, so a test
 * must activate the right one first. Rows and columns count from 1 here and from 0 in the office's
 * interface. OwnOffice pairs start() with stop(), which also clears up after a start that failed.
 */
#include "office_fixture.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/CellProtection.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XProtectable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cstdlib>
#include <filesystem>
#include <rtl/bootstrap.hxx>
#include <stdexcept>
#include <thread>
#include <vector>

namespace velmora::testing {
namespace {

using css::uno::Reference;
using css::uno::UNO_QUERY_THROW;

// The tests, like the programs' main(), ignore SIGPIPE: they end offices on purpose, and
// a write into a connection that an office dropped must fail, not end the tests.
[[maybe_unused]] const bool sigpipe_ignored = [] {
    // This is the initialiser of a constant at namespace scope, so no test has to call anything
    // for it to take effect.
    return ::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
}();

rtl::OUString to_ou(const std::string& text) {
    return rtl::OUString(text.data(), static_cast<sal_Int32>(text.size()), RTL_TEXTENCODING_UTF8);
}

// The office's desktop, through a connection of its own.
Reference<css::frame::XDesktop2> office_desktop(const OfficeAddress& office) {
    // Built at the first call and shared by the later ones. The pointer is never deleted, so no
    // destructor releases the context while the program is ending. Both bootstrap variables must
    // be set before the context is created, since they tell it which types and services to load.
    static const Reference<css::uno::XComponentContext>* local = [] {
        rtl::Bootstrap::set("URE_MORE_TYPES",
                            "file://" VELMORA_OFFICE_PROGRAM_DIR "/types/offapi.rdb");
        rtl::Bootstrap::set("URE_MORE_SERVICES", rtl::OUString());
        return new Reference<css::uno::XComponentContext>(
            cppu::defaultBootstrap_InitialComponentContext());
    }();
    // The resolver takes the same connection text that OwnOffice passes to --accept, followed by
    // the protocol and the name of the object wanted. UNO_QUERY_THROW turns a missing interface
    // into an exception instead of a null reference.
    Reference<css::bridge::XUnoUrlResolver> resolver = css::bridge::UnoUrlResolver::create(*local);
    Reference<css::uno::XComponentContext> remote(
        resolver->resolve(to_ou("uno:" + office.connection() + ";urp;StarOffice.ComponentContext")),
        UNO_QUERY_THROW);
    return css::frame::Desktop::create(remote);
}

// The office's active document, through a connection of its own.
Reference<css::frame::XModel> office_document(const OfficeAddress& office) {
    // Throws when no document is open, as there is then no component to query.
    return Reference<css::frame::XModel>(office_desktop(office)->getCurrentComponent(),
                                         UNO_QUERY_THROW);
}

Reference<css::sheet::XSpreadsheet> active_sheet(const OfficeAddress& office) {
    Reference<css::sheet::XSpreadsheetView> view(office_document(office)->getCurrentController(),
                                                 UNO_QUERY_THROW);
    return view->getActiveSheet();
}

Reference<css::table::XCell> office_cell(const OfficeAddress& office, int col, int row) {
    // Column 2, row 3, which is B3, becomes position (1, 2).
    return active_sheet(office)->getCellByPosition(col - 1, row - 1);
}

// Sets whether the cells of a range are locked on a protected sheet.
void set_locked(const Reference<css::table::XCellRange>& cells, bool locked) {
    Reference<css::beans::XPropertySet> properties(cells, UNO_QUERY_THROW);
    css::util::CellProtection protection;
    // The property is a structure handed out by value, so it is read, changed in one field and
    // written back whole. The other protection flags keep their settings.
    properties->getPropertyValue("CellProtection") >>= protection;
    protection.IsLocked = locked;
    properties->setPropertyValue("CellProtection", css::uno::Any(protection));
}

css::beans::PropertyValue property(const char* name, bool value) {
    css::beans::PropertyValue result;
    result.Name = rtl::OUString::createFromAscii(name);
    result.Value <<= value;
    return result;
}

// The document setting that makes the office fit row heights to new contents.
constexpr const char* fit_rows_setting = "IsAdjustHeightEnabled";

}  // namespace

std::optional<OfficeAddress> test_office() {
    const char* pipe = std::getenv("VELMORA_TEST_OFFICE_PIPE");
    // A variable set to an empty text counts as not set.
    if (pipe == nullptr || *pipe == '\0') return std::nullopt;
    return OfficeAddress::parse(pipe);
}

bool office_required() {
    const char* required = std::getenv("VELMORA_REQUIRE_OFFICE");
    // Any text that is not empty will do, so a value of "0" also makes the office required.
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

OwnOffice::OwnOffice() {
    try {
        start();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the folder and a
        // process already started are cleared up here before the error goes on.
        stop();
        throw;
    }
}

void OwnOffice::start() {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "velmora-own-office.XXXXXX").string();
    // mkdtemp writes the final name over the X's in pattern. folder_ is set only after it
    // succeeds, so stop() cannot remove a folder that was not created here.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    folder_ = pattern;
    fs::create_directories(fs::path(folder_) / "tmp");
    // The process id keeps test programs that run side by side apart. Objects within one program
    // would share the name, so have only one OwnOffice alive at a time.
    address_.pipe = "velmora-own-" + std::to_string(getpid());

    const std::string program = VELMORA_OFFICE_PROGRAM_DIR "/soffice.bin";
    std::vector<std::string> args = {program,
                                     "--headless",
                                     "--invisible",
                                     "--norestore",
                                     "--nologo",
                                     "--nodefault",
                                     "--nolockcheck",
                                     "-env:UserInstallation=file://" + folder_ + "/profile",
                                     "--accept=" + address_.connection() + ";urp;"};
    // argv points into the strings of args, so args must not change from here until the last
    // spawn. The null pointer at the end marks the end of the list; envp below works the same way.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // This is the office's entire environment, not an addition to the test's own. With TMPDIR and
    // HOME inside folder_, what the office writes there goes when the folder is removed.
    std::vector<std::string> environment = {"TMPDIR=" + folder_ + "/tmp", "HOME=" + folder_};
    if (const char* path = std::getenv("PATH")) environment.push_back(std::string("PATH=") + path);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    // The appearance of this file is the sign that the office is listening. Its name holds the
    // user id and the pipe name, and stop() builds the same path to remove it.
    const fs::path pipe =
        fs::path("/tmp") / ("OSL_PIPE_" + std::to_string(getuid()) + "_" + address_.pipe);
    // On a fresh profile the office sets it up and ends asking to be started again
    // (exit status 81), as its launcher would do.
    for (int start = 0; start < 3 && !fs::exists(pipe); ++start) {
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start " + program);
        }
        // Looks every 100 milliseconds, up to 600 times, so one start is given about a minute.
        for (int i = 0; i < 600 && !fs::exists(pipe); ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                // waitpid has collected the process, and its id may now be given to another one,
                // so stop() must not signal it.
                pid_ = -1;
                // Leaves the waiting loop only; the outer loop then starts the office again on the
                // profile it has just set up.
                if (WIFEXITED(status) && WEXITSTATUS(status) == 81) break;
                throw std::runtime_error("the office ended while starting");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (!fs::exists(pipe)) throw std::runtime_error("the office's pipe did not appear");
}

OwnOffice::~OwnOffice() {
    stop();
}

void OwnOffice::stop() {
    // The guard matters: kill() with -1 would signal every process that the user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGCONT);
        kill(pid_, SIGKILL);
        // Waits until the process is gone, so that it no longer writes into the folder removed
        // below and leaves no zombie.
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    // stop() runs in the destructor and while another exception is being handled, so failures to
    // remove files are collected here and not thrown.
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    // A killed office leaves its pipe behind.
    std::filesystem::remove("/tmp/OSL_PIPE_" + std::to_string(getuid()) + "_" + address_.pipe,
                            ignored);
}

void OwnOffice::signal(int number) {
    // pid_ stays as it is even after SIGKILL: the dead process is not collected until stop() waits
    // for it, so its id cannot pass to another process before then.
    kill(pid_, number);
}

bool fits_row_heights(const OfficeAddress& office) {
    bool fits = false;
    Reference<css::beans::XPropertySet>(office_document(office), UNO_QUERY_THROW)
        ->getPropertyValue(to_ou(fit_rows_setting)) >>= fits;
    return fits;
}

void set_fits_row_heights(const OfficeAddress& office, bool fits) {
    Reference<css::beans::XPropertySet>(office_document(office), UNO_QUERY_THROW)
        ->setPropertyValue(to_ou(fit_rows_setting), css::uno::Any(fits));
}

int row_height(const OfficeAddress& office, int row) {
    // The range is a single cell in column 1, so index 0 below is its own row and not the first
    // row of the sheet.
    Reference<css::table::XColumnRowRange> cell(office_cell(office, 1, row), UNO_QUERY_THROW);
    sal_Int32 height = 0;
    Reference<css::beans::XPropertySet>(cell->getRows()->getByIndex(0), UNO_QUERY_THROW)
        ->getPropertyValue("Height") >>= height;
    return height;
}

void wrap_texts(const OfficeAddress& office, int col, int first, int last) {
    Reference<css::sheet::XSpreadsheetView> view(office_document(office)->getCurrentController(),
                                                 UNO_QUERY_THROW);
    Reference<css::table::XCellRange> cells =
        view->getActiveSheet()->getCellRangeByPosition(col - 1, first - 1, col - 1, last - 1);
    Reference<css::beans::XPropertySet>(cells, UNO_QUERY_THROW)
        ->setPropertyValue("IsTextWrapped", css::uno::Any(true));
    Reference<css::table::XColumnRowRange> range(cells, UNO_QUERY_THROW);
    // Index 0 is the first column of the range, which is col itself. The width counts hundredths
    // of a millimetre, so 1000 is 10 mm.
    Reference<css::beans::XPropertySet>(range->getColumns()->getByIndex(0), UNO_QUERY_THROW)
        ->setPropertyValue("Width", css::uno::Any(sal_Int32{1000}));
}

void protect_rows(const OfficeAddress& office, int first, int last) {
    Reference<css::sheet::XSpreadsheet> sheet = active_sheet(office);
    // Cells are locked by default, so the area is unlocked first and the wanted rows are locked
    // again after it. protect() comes last, because a protected sheet refuses such changes. The
    // area is 100 columns by 10,000 rows; cells beyond it keep their lock.
    set_locked(sheet->getCellRangeByPosition(0, 0, 99, 9999), false);
    set_locked(sheet->getCellRangeByPosition(0, first - 1, 99, last - 1), true);
    Reference<css::util::XProtectable>(sheet, UNO_QUERY_THROW)->protect(rtl::OUString());
}

void open_read_only_copy(const OfficeAddress& office, const std::string& path) {
    const rtl::OUString url = to_ou("file://" + path);
    // Writes a copy and leaves the open document tied to its old place. The path is put straight
    // into a URL, so it has to be absolute.
    Reference<css::frame::XStorable>(office_document(office), UNO_QUERY_THROW)->storeToURL(url, {});
    Reference<css::frame::XComponentLoader> loader(office_desktop(office), UNO_QUERY_THROW);
    css::uno::Sequence<css::beans::PropertyValue> arguments(2);
    arguments.getArray()[0] = property("Hidden", true);
    arguments.getArray()[1] = property("ReadOnly", true);
    Reference<css::frame::XModel> model(loader->loadComponentFromURL(url, "_blank", 0, arguments),
                                        UNO_QUERY_THROW);
    // The copy is loaded hidden, so its frame is activated here to make it the document that
    // office_document() finds.
    model->getCurrentController()->getFrame()->activate();
}

void close_active_document(const OfficeAddress& office) {
    // With true, a party that objects to the closing takes over the duty to close the document
    // later.
    Reference<css::util::XCloseable>(office_document(office), UNO_QUERY_THROW)->close(true);
}

}  // namespace velmora::testing
