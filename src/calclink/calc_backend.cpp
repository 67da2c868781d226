#include "calclink/calc_backend.h"

#include <chrono>
#include <com/sun/star/awt/XWindow2.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/beans/XPropertyState.hpp>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XFrames.hpp>
#include <com/sun/star/frame/XFramesSupplier.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/frame/XTitle.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/sheet/XUniqueCellFormatRangesSupplier.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/Date.hpp>
#include <com/sun/star/util/MalformedNumberFormatException.hpp>
#include <com/sun/star/util/NumberFormat.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <condition_variable>
#include <cppuhelper/bootstrap.hxx>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <osl/file.hxx>
#include <rtl/bootstrap.hxx>
#include <rtl/ustring.hxx>
#include <thread>
#include <type_traits>
#include <utility>

#include "engine/text_util.h"

namespace velmora {
namespace {

namespace uno = css::uno;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

// The office's name in messages.
constexpr std::string_view office_name = "LibreOffice Calc";

rtl::OUString to_ou(std::string_view text) {
    return rtl::OUString(text.data(), static_cast<sal_Int32>(text.size()), RTL_TEXTENCODING_UTF8);
}

std::string from_ou(const rtl::OUString& text) {
    const rtl::OString bytes = rtl::OUStringToOString(text, RTL_TEXTENCODING_UTF8);
    return std::string(bytes.getStr(), static_cast<std::size_t>(bytes.getLength()));
}

// The link's own UNO runtime, made once per process. Its type setup lists the office's
// API types (offapi.rdb) beside the runtime's own; without them the remote desktop's
// interfaces cannot be described and the first call into them fails.
Reference<uno::XComponentContext> local_context() {
    static const Reference<uno::XComponentContext>* context = [] {
        const rtl::OUString program = "file://" VELMORA_OFFICE_PROGRAM_DIR;
        rtl::Bootstrap::set("URE_MORE_TYPES", program + "/types/offapi.rdb");
        rtl::Bootstrap::set("URE_MORE_SERVICES", rtl::OUString());
        return new Reference<uno::XComponentContext>(
            cppu::defaultBootstrap_InitialComponentContext());
    }();
    return *context;
}

// Runs the link's calls to the office on a thread of its own, one at a time, so that the
// thread that asked can wait for the answer with a time limit, ask the user meanwhile and
// give up, none of which a thread blocked inside the call could do.
class OfficeCaller {
  public:
    OfficeCaller() : thread_([this] { run(); }) {}
    ~OfficeCaller() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    OfficeCaller(const OfficeCaller&) = delete;
    OfficeCaller& operator=(const OfficeCaller&) = delete;

    // Starts `call`; the call before it must have ended.
    void start(std::function<void()> call) {
        {
            std::lock_guard lock(mutex_);
            call_ = std::move(call);
            done_ = false;
        }
        wake_.notify_all();
    }
    // Waits until the call has ended or `until` has come; true when it has ended.
    bool wait_until(std::chrono::steady_clock::time_point until) {
        std::unique_lock lock(mutex_);
        return ended_.wait_until(lock, until, [this] { return done_; });
    }
    void wait() {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [this] { return done_; });
    }
    bool done() {
        std::lock_guard lock(mutex_);
        return done_;
    }

  private:
    void run() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return stop_ || call_; });
            if (!call_) return;
            std::function<void()> call = std::move(call_);
            call_ = nullptr;
            lock.unlock();
            call();
            lock.lock();
            done_ = true;
            ended_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ended_;
    std::function<void()> call_;
    bool done_ = true;
    bool stop_ = false;
    std::thread thread_;
};

// How a call to the office ended.
enum class CallEnd {
    answered,   // the office answered, with a result or an error
    timed_out,  // the office did not answer within the call limit
    given_up,   // the user chose to stop waiting
};

// Locale-independent number format codes: the codes are always read as en-US ones.
css::lang::Locale format_locale() {
    return css::lang::Locale("en", "US", rtl::OUString());
}

// Days from the office's usual null date, 30 December 1899, to `date`.
long long days_from_1899_12_30(const css::util::Date& date) {
    using namespace std::chrono;
    const sys_days base = year{1899} / December / 30;
    const sys_days day = year{date.Year} / month{date.Month} / std::chrono::day{date.Day};
    return (day - base).count();
}

// An office serial counted from 30 December 1899 as a serial of the 1900 date system,
// which counts the fictitious 29 February 1900 and so is one day behind before March.
double to_1900_serial(double office_serial) {
    return office_serial < 61.0 ? office_serial - 1.0 : office_serial;
}

double from_1900_serial(double serial) {
    return serial < 61.0 ? serial + 1.0 : serial;
}

// A spreadsheet document open in a window of the office.
struct OfficeDocument {
    Reference<css::frame::XFrame> frame;
    Reference<css::frame::XModel> model;
    Reference<css::sheet::XSpreadsheetDocument> document;
    std::string name;  // the title as the office shows it
    // The title without the office's mark of a document open read-only, " (read-only)"
    // in an English office: the last parenthesis of the title.
    std::string bare_name;
    bool read_only = false;

    // True when `wanted` names this document, letter case ignored.
    bool named(std::string_view wanted) const {
        return equals_ignore_case(name, wanted) || equals_ignore_case(bare_name, wanted);
    }

    // Throws before a change of a document that the office holds read-only, which would
    // otherwise add an empty sheet and then refuse the cells.
    void require_writable() const {
        if (read_only) {
            throw SpreadsheetError("The workbook \"" + bare_name +
                                   "\" cannot be changed: the document is open read-only.");
        }
    }
};

// The title of a read-only document without the office's mark: "ro.ods (read-only)" gives
// "ro.ods". A title without a closing parenthesis stays as it is.
std::string without_read_only_mark(const std::string& title) {
    const std::size_t open = title.rfind(" (");
    if (!title.ends_with(')') || open == std::string::npos || open == 0) return title;
    return title.substr(0, open);
}

}  // namespace

struct CalcBackend::Session {
    Reference<css::connection::XConnection> connection;
    Reference<css::lang::XComponent> bridge;
    Reference<css::frame::XDesktop2> desktop;
    std::mutex drop_mutex;
    OfficeCaller caller;
    // The failure of the call running on the caller's thread, taken by the one who waits.
    std::exception_ptr failure;

    // Closes the connection; safe while a call waits on it on the caller's thread, which
    // then returns with an error.
    void drop() {
        std::lock_guard lock(drop_mutex);
        try {
            if (bridge.is()) bridge->dispose();
            if (connection.is()) connection->close();
        } catch (const uno::Exception&) {
            // The connection is gone either way.
        }
    }

    std::vector<OfficeDocument> documents() {
        std::vector<OfficeDocument> found;
        Reference<css::frame::XFramesSupplier> supplier(desktop, UNO_QUERY_THROW);
        Reference<css::frame::XFrames> frames = supplier->getFrames();
        const sal_Int32 count = frames->getCount();
        for (sal_Int32 i = 0; i < count; ++i) {
            Reference<css::frame::XFrame> frame(frames->getByIndex(i), UNO_QUERY);
            if (!frame.is()) continue;
            Reference<css::frame::XController> controller = frame->getController();
            if (!controller.is()) continue;
            Reference<css::frame::XModel> model = controller->getModel();
            Reference<css::sheet::XSpreadsheetDocument> document(model, UNO_QUERY);
            Reference<css::frame::XTitle> title(model, UNO_QUERY);
            if (!document.is() || !title.is()) continue;
            OfficeDocument& entry = found.emplace_back();
            entry.frame = frame;
            entry.model = model;
            entry.document = document;
            entry.name = from_ou(title->getTitle());
            Reference<css::frame::XStorable> storable(model, UNO_QUERY);
            entry.read_only = storable.is() && storable->isReadonly();
            entry.bare_name = entry.read_only ? without_read_only_mark(entry.name) : entry.name;
        }
        return found;
    }

    // True when one of the office's windows is shown, so the office is not headless.
    bool shows_windows() {
        Reference<css::frame::XFrames> frames =
            Reference<css::frame::XFramesSupplier>(desktop, UNO_QUERY_THROW)->getFrames();
        const sal_Int32 count = frames->getCount();
        for (sal_Int32 i = 0; i < count; ++i) {
            Reference<css::frame::XFrame> frame(frames->getByIndex(i), UNO_QUERY);
            if (!frame.is()) continue;
            Reference<css::awt::XWindow2> window(frame->getContainerWindow(), UNO_QUERY);
            if (window.is() && window->isVisible()) return true;
        }
        return false;
    }

    // The document of the office's active window, if that is a spreadsheet.
    std::optional<OfficeDocument> active_document() {
        Reference<css::frame::XFramesSupplier> supplier(desktop, UNO_QUERY_THROW);
        Reference<css::frame::XFrame> active = supplier->getActiveFrame();
        std::vector<OfficeDocument> all = documents();
        for (OfficeDocument& document : all) {
            if (active.is() && document.frame == active) return std::move(document);
        }
        return std::nullopt;
    }

    OfficeDocument required_document() {
        std::optional<OfficeDocument> document = active_document();
        if (!document) throw SpreadsheetError("No workbook is open.");
        return std::move(*document);
    }

    // The open document named `name`.
    OfficeDocument named_document(const std::string& name) {
        for (OfficeDocument& document : documents()) {
            if (document.named(name)) return std::move(document);
        }
        throw SpreadsheetError("No open workbook is named \"" + name + "\".");
    }

    static Reference<css::sheet::XSpreadsheetView> view(const OfficeDocument& document) {
        return Reference<css::sheet::XSpreadsheetView>(document.model->getCurrentController(),
                                                       UNO_QUERY_THROW);
    }

    static std::vector<std::string> sheet_names(const OfficeDocument& document) {
        const Sequence<rtl::OUString> names = document.document->getSheets()->getElementNames();
        std::vector<std::string> result;
        result.reserve(static_cast<std::size_t>(names.getLength()));
        for (const rtl::OUString& name : names) result.push_back(from_ou(name));
        return result;
    }

    static std::string sheet_name(const Reference<css::sheet::XSpreadsheet>& sheet) {
        return from_ou(Reference<css::container::XNamed>(sheet, UNO_QUERY_THROW)->getName());
    }

    static Reference<css::sheet::XSpreadsheet> sheet_at(const OfficeDocument& document, int index) {
        Reference<css::container::XIndexAccess> sheets(document.document->getSheets(),
                                                       UNO_QUERY_THROW);
        return Reference<css::sheet::XSpreadsheet>(sheets->getByIndex(index), UNO_QUERY_THROW);
    }

    // The cells of `range` of the active sheet, to be changed: a read-only document is
    // refused. `document_out` receives the active document.
    Reference<css::table::XCellRange> range_to_change(const CellRange& range,
                                                      OfficeDocument& document_out) {
        OfficeDocument document = required_document();
        document.require_writable();
        Reference<css::sheet::XSpreadsheet> sheet = view(document)->getActiveSheet();
        Reference<css::table::XCellRange> cells = sheet->getCellRangeByPosition(
            range.first_col - 1, range.first_row - 1, range.last_col - 1, range.last_row - 1);
        document_out = std::move(document);
        return cells;
    }

    // Days to add to an office serial of this document to count from 30 December 1899.
    static double null_date_shift(const OfficeDocument& document) {
        Reference<css::beans::XPropertySet> settings(document.model, UNO_QUERY);
        css::util::Date null_date(30, 12, 1899);
        if (settings.is()) settings->getPropertyValue("NullDate") >>= null_date;
        return static_cast<double>(days_from_1899_12_30(null_date));
    }

    static Reference<css::util::XNumberFormats> number_formats(const OfficeDocument& document) {
        return Reference<css::util::XNumberFormatsSupplier>(document.model, UNO_QUERY_THROW)
            ->getNumberFormats();
    }

    // The type bits of a number format (css::util::NumberFormat).
    static sal_Int16 format_type(const Reference<css::util::XNumberFormats>& formats,
                                 sal_Int32 key) {
        sal_Int16 type = 0;
        formats->getByKey(key)->getPropertyValue("Type") >>= type;
        return type;
    }

    static bool is_date_key(const Reference<css::util::XNumberFormats>& formats, sal_Int32 key) {
        return (format_type(formats, key) & css::util::NumberFormat::DATE) != 0;
    }

    // The smallest range of `sheet` that holds every value; nothing for an empty sheet.
    static std::optional<CellRange> used_area(const Reference<css::sheet::XSpreadsheet>& sheet) {
        Reference<css::sheet::XSheetCellCursor> cursor = sheet->createCursor();
        Reference<css::sheet::XUsedAreaCursor> used(cursor, UNO_QUERY_THROW);
        used->gotoStartOfUsedArea(false);
        used->gotoEndOfUsedArea(true);
        const css::table::CellRangeAddress area =
            Reference<css::sheet::XCellRangeAddressable>(cursor, UNO_QUERY_THROW)
                ->getRangeAddress();
        // An empty sheet reports its first cell as the used area.
        if (area.StartColumn == area.EndColumn && area.StartRow == area.EndRow &&
            sheet->getCellByPosition(area.StartColumn, area.StartRow)->getType() ==
                css::table::CellContentType_EMPTY) {
            return std::nullopt;
        }
        return CellRange{area.StartColumn + 1, area.EndColumn + 1, area.StartRow + 1,
                         area.EndRow + 1};
    }

    // The values of `range` of `sheet`, a sheet of `document`: numbers, texts, error
    // cells as the text they show, numbers under a date format as dates and under a
    // format of truth values as the texts TRUE and FALSE.
    static Block read_cells(const OfficeDocument& document,
                            const Reference<css::sheet::XSpreadsheet>& sheet,
                            const CellRange& range) {
        Reference<css::table::XCellRange> cells = sheet->getCellRangeByPosition(
            range.first_col - 1, range.first_row - 1, range.last_col - 1, range.last_row - 1);
        const Sequence<Sequence<Any>> data =
            Reference<css::sheet::XCellRangeData>(cells, UNO_QUERY_THROW)->getDataArray();
        Block block(range.rows(), range.columns());
        const Sequence<Any>* rows = data.getConstArray();
        for (int r = 0; r < data.getLength() && r < block.rows(); ++r) {
            const Any* row = rows[r].getConstArray();
            for (int c = 0; c < rows[r].getLength() && c < block.columns(); ++c) {
                SheetValue& value = block.at(r + 1, c + 1);
                double number = 0.0;
                rtl::OUString text;
                if (row[c] >>= number) {
                    value = SheetValue::of_number(number);
                } else if (row[c] >>= text) {
                    if (!text.isEmpty()) value = SheetValue::of_text(from_ou(text));
                } else {
                    // An error cell comes without a value; it reads as the text it shows.
                    Reference<css::text::XText> shown(cells->getCellByPosition(c, r), UNO_QUERY);
                    if (shown.is()) value = SheetValue::of_text(from_ou(shown->getString()));
                }
            }
        }
        // Numbers under a date or truth-value format are dates or truth values; the
        // formats come per sub-range of equal format, not per cell.
        Reference<css::util::XNumberFormats> formats = number_formats(document);
        Reference<css::container::XIndexAccess> parts =
            Reference<css::sheet::XUniqueCellFormatRangesSupplier>(cells, UNO_QUERY_THROW)
                ->getUniqueCellFormatRanges();
        const double shift = null_date_shift(document);
        const sal_Int32 count = parts->getCount();
        for (sal_Int32 i = 0; i < count; ++i) {
            Reference<css::sheet::XSheetCellRanges> part(parts->getByIndex(i), UNO_QUERY_THROW);
            sal_Int32 key = 0;
            Reference<css::beans::XPropertySet>(part, UNO_QUERY_THROW)
                ->getPropertyValue("NumberFormat") >>= key;
            const sal_Int16 type = format_type(formats, key);
            const bool date = (type & css::util::NumberFormat::DATE) != 0;
            const bool truth = (type & css::util::NumberFormat::LOGICAL) != 0;
            if (!date && !truth) continue;
            for (const css::table::CellRangeAddress& address : part->getRangeAddresses()) {
                for (int row = address.StartRow; row <= address.EndRow; ++row) {
                    for (int col = address.StartColumn; col <= address.EndColumn; ++col) {
                        SheetValue& value =
                            block.at(row - range.first_row + 2, col - range.first_col + 2);
                        if (value.kind != SheetValue::Kind::number) continue;
                        if (date) {
                            value = SheetValue::of_date(to_1900_serial(value.number + shift));
                        } else {
                            value = SheetValue::of_text(value.number != 0.0 ? "TRUE" : "FALSE");
                        }
                    }
                }
            }
        }
        return block;
    }
};

CalcBackend::CalcBackend(OfficeAddress address, std::chrono::milliseconds call_limit)
    : address_(std::move(address)), call_limit_(call_limit) {}

CalcBackend::~CalcBackend() {
    release();
}

std::string CalcBackend::start_hint() const {
    return "Velmora attaches to an office started with: " + address_.start_command();
}

void CalcBackend::set_address(OfficeAddress address) {
    release();
    address_ = std::move(address);
}

std::string CalcBackend::application_name() const {
    return std::string(office_name);
}

CalcBackend::Session& CalcBackend::session() {
    if (!session_) attach();
    return *session_;
}

void CalcBackend::set_patience(std::chrono::milliseconds ask_after, KeepWaiting keep_waiting,
                               std::function<void()> pump) {
    ask_after_ = ask_after;
    keep_waiting_ = std::move(keep_waiting);
    pump_ = std::move(pump);
}

void CalcBackend::begin_call(std::function<void()> call) {
    Session& current = session();
    current.failure = nullptr;
    current.caller.start([&current, call = std::move(call)] {
        try {
            call();
        } catch (...) {
            current.failure = std::current_exception();
        }
    });
}

void CalcBackend::await_call() {
    using clock = std::chrono::steady_clock;
    Session& current = *session_;
    const clock::time_point start = clock::now();
    clock::time_point ask_at = start + ask_after_;
    CallEnd end = CallEnd::answered;
    while (!current.caller.done()) {
        const clock::time_point deadline = keep_waiting_ ? ask_at : start + call_limit_;
        // A window repaints every tenth of a second while it waits.
        const clock::time_point until =
            pump_ ? std::min(deadline, clock::now() + std::chrono::milliseconds(100)) : deadline;
        if (current.caller.wait_until(until)) break;
        if (pump_) pump_();
        if (clock::now() < deadline) continue;
        if (keep_waiting_) {
            const bool keep = keep_waiting_(
                std::chrono::duration_cast<std::chrono::seconds>(clock::now() - start));
            // An office that answered while the question was open has done the step.
            if (current.caller.done()) break;
            if (keep) {
                ask_at = clock::now() + ask_after_;
                continue;
            }
        }
        end = keep_waiting_ ? CallEnd::given_up : CallEnd::timed_out;
        // Dropping the connection makes the waiting call return with an error.
        current.drop();
        current.caller.wait();
        break;
    }
    const std::exception_ptr failure = std::exchange(current.failure, nullptr);
    if (end != CallEnd::answered) {
        release();
        if (end == CallEnd::given_up) {
            throw SpreadsheetNoAnswer(std::string(office_name) +
                                      " did not answer; the action was given up and the link "
                                      "released.");
        }
        const long long seconds =
            std::chrono::duration_cast<std::chrono::seconds>(call_limit_).count();
        throw SpreadsheetNoAnswer(std::string(office_name) + " did not answer within " +
                                  std::to_string(seconds) +
                                  " seconds; the action was given up and the link released.");
    }
    if (!failure) return;
    try {
        std::rethrow_exception(failure);
    } catch (const css::lang::DisposedException&) {
        release();
        throw SpreadsheetError(std::string(office_name) +
                               " closed or lost the connection during the action; the action "
                               "was ended.");
    } catch (const uno::Exception& error) {
        const std::string reason = from_ou(error.Message);
        throw SpreadsheetError(std::string(office_name) + " refused the action: " +
                               (reason.empty() ? std::string("no reason given") : reason) + ".");
    }
}

template <typename Step>
auto CalcBackend::guarded(Step&& step) {
    Session& current = session();
    using Result = decltype(step(current));
    if constexpr (std::is_void_v<Result>) {
        begin_call([&] { step(current); });
        await_call();
    } else {
        std::optional<Result> result;
        begin_call([&] { result.emplace(step(current)); });
        await_call();
        return std::move(*result);
    }
}

void CalcBackend::attach() {
    if (session_) return;
    session_ = std::make_unique<Session>();
    Session& fresh = *session_;
    const std::string unreachable = first_start_text(office_name) + "\n" + start_hint();
    bool reached = true;
    begin_call([&] {
        try {
            Reference<uno::XComponentContext> local = local_context();
            Reference<css::connection::XConnection> connection =
                css::connection::Connector::create(local)->connect(to_ou(address_.connection()));
            {
                std::lock_guard lock(fresh.drop_mutex);
                fresh.connection = connection;
            }
            Reference<css::bridge::XBridge> bridge =
                css::bridge::BridgeFactory::create(local)->createBridge(rtl::OUString(), "urp",
                                                                        connection, nullptr);
            {
                std::lock_guard lock(fresh.drop_mutex);
                fresh.bridge.set(bridge, UNO_QUERY);
            }
            Reference<uno::XComponentContext> remote(
                bridge->getInstance("StarOffice.ComponentContext"), UNO_QUERY_THROW);
            fresh.desktop = css::frame::Desktop::create(remote);
        } catch (const uno::Exception&) {
            reached = false;
        } catch (const cppu::BootstrapException&) {
            // The office's type libraries are missing: no office is installed here.
            reached = false;
        }
    });
    await_call();
    if (!reached) {
        release();
        throw SpreadsheetError(unreachable);
    }
}

void CalcBackend::release() {
    if (!session_) return;
    std::unique_ptr<Session> ending = std::move(session_);
    ending->desktop.clear();
    ending->drop();
}

std::vector<std::string> CalcBackend::workbook_names() {
    return guarded([](Session& s) {
        std::vector<std::string> names;
        for (const OfficeDocument& document : s.documents()) names.push_back(document.name);
        return names;
    });
}

std::string CalcBackend::active_workbook_name() {
    return guarded([](Session& s) {
        std::optional<OfficeDocument> document = s.active_document();
        return document ? document->name : std::string();
    });
}

std::vector<std::string> CalcBackend::sheet_names() {
    return guarded([](Session& s) {
        std::optional<OfficeDocument> document = s.active_document();
        return document ? Session::sheet_names(*document) : std::vector<std::string>();
    });
}

std::optional<CellRange> CalcBackend::used_range() {
    return guarded([](Session& s) -> std::optional<CellRange> {
        std::optional<OfficeDocument> document = s.active_document();
        if (!document) return std::nullopt;
        return Session::used_area(Session::view(*document)->getActiveSheet());
    });
}

std::string CalcBackend::active_sheet_name() {
    return guarded([](Session& s) {
        std::optional<OfficeDocument> document = s.active_document();
        return document ? Session::sheet_name(Session::view(*document)->getActiveSheet())
                        : std::string();
    });
}

void CalcBackend::add_workbook() {
    guarded([](Session& s) {
        // The document is made hidden and then shown only in an office that shows windows:
        // a headless office aborts when it is asked to show one.
        const bool shows_windows = s.shows_windows();
        Sequence<css::beans::PropertyValue> arguments(1);
        arguments.getArray()[0].Name = "Hidden";
        arguments.getArray()[0].Value <<= true;
        Reference<css::frame::XComponentLoader> loader(s.desktop, UNO_QUERY_THROW);
        Reference<css::frame::XModel> model(
            loader->loadComponentFromURL("private:factory/scalc", "_blank", 0, arguments),
            UNO_QUERY_THROW);
        Reference<css::frame::XFrame> frame = model->getCurrentController()->getFrame();
        if (shows_windows) frame->getContainerWindow()->setVisible(true);
        frame->activate();
    });
}

std::string CalcBackend::add_sheet(const std::string& name) {
    return guarded([&](Session& s) {
        const OfficeDocument document = s.required_document();
        document.require_writable();
        const std::vector<std::string> existing = Session::sheet_names(document);
        const auto find = [&](std::string_view wanted) {
            for (const std::string& sheet : existing) {
                if (equals_ignore_case(sheet, wanted)) return sheet;
            }
            return std::string();
        };
        std::string chosen = name;
        if (chosen.empty()) {
            for (int n = 1;; ++n) {
                chosen = "Sheet" + std::to_string(n);
                if (find(chosen).empty()) break;
            }
        }
        const std::string problem = sheet_name_problem(chosen);
        if (!problem.empty()) throw SpreadsheetError(problem);
        if (const std::string taken = find(chosen); !taken.empty()) {
            throw SpreadsheetError("The workbook \"" + document.name +
                                   "\" already has a sheet named \"" + taken + "\".");
        }
        Reference<css::sheet::XSpreadsheets> sheets = document.document->getSheets();
        sheets->insertNewByName(to_ou(chosen), static_cast<sal_Int16>(existing.size()));
        Reference<css::sheet::XSpreadsheet> added(sheets->getByName(to_ou(chosen)),
                                                  UNO_QUERY_THROW);
        Session::view(document)->setActiveSheet(added);
        return Session::sheet_name(added);
    });
}

void CalcBackend::activate_workbook(const std::string& name) {
    guarded([&](Session& s) {
        const OfficeDocument document = s.named_document(name);
        document.frame->activate();
        Reference<css::frame::XFramesSupplier>(s.desktop, UNO_QUERY_THROW)
            ->setActiveFrame(document.frame);
    });
}

void CalcBackend::activate_sheet(const std::string& name) {
    guarded([&](Session& s) {
        const OfficeDocument document = s.required_document();
        const std::vector<std::string> names = Session::sheet_names(document);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (!equals_ignore_case(names[i], name)) continue;
            Session::view(document)->setActiveSheet(
                Session::sheet_at(document, static_cast<int>(i)));
            return;
        }
        throw SpreadsheetError("The workbook \"" + document.name + "\" has no sheet named \"" +
                               name + "\".");
    });
}

void CalcBackend::delete_active_sheet() {
    guarded([](Session& s) {
        const OfficeDocument document = s.required_document();
        document.require_writable();
        const std::vector<std::string> names = Session::sheet_names(document);
        Reference<css::sheet::XSpreadsheetView> view = Session::view(document);
        const std::string active = Session::sheet_name(view->getActiveSheet());
        if (names.size() == 1) {
            throw SpreadsheetError("The sheet \"" + active +
                                   "\" is the only sheet of its workbook and cannot be deleted.");
        }
        int index = 0;
        while (names[index] != active) ++index;
        document.document->getSheets()->removeByName(to_ou(active));
        // The sheet that took the deleted one's place becomes active, or the new last one.
        const int next = std::min(index, static_cast<int>(names.size()) - 2);
        view->setActiveSheet(Session::sheet_at(document, next));
    });
}

void CalcBackend::set_number_format(const CellRange& range, const std::string& format) {
    guarded([&](Session& s) {
        OfficeDocument document;
        Reference<css::table::XCellRange> cells = s.range_to_change(range, document);
        Reference<css::util::XNumberFormats> formats = Session::number_formats(document);
        const rtl::OUString code = to_ou(format);
        sal_Int32 key = formats->queryKey(code, format_locale(), false);
        if (key < 0) {
            try {
                key = formats->addNew(code, format_locale());
            } catch (const css::util::MalformedNumberFormatException&) {
                throw SpreadsheetError("The number format \"" + format + "\" is not valid.");
            }
        }
        Reference<css::beans::XPropertySet>(cells, UNO_QUERY_THROW)
            ->setPropertyValue("NumberFormat", Any(key));
    });
}

namespace {

// Rows `first` to `last` of the block as the office takes them, noting the date cells.
Sequence<Sequence<Any>> office_rows(const Block& block, int first, int last, double shift,
                                    std::vector<std::pair<int, int>>& date_cells) {
    const int columns = block.columns();
    Sequence<Sequence<Any>> rows(last - first + 1);
    Sequence<Any>* row_out = rows.getArray();
    for (int r = first; r <= last; ++r) {
        Sequence<Any> row(columns);
        Any* out = row.getArray();
        for (int c = 1; c <= columns; ++c) {
            const SheetValue& value = block.at(r, c);
            switch (value.kind) {
                case SheetValue::Kind::empty:
                    // An empty text leaves the cell empty; a void value would not be
                    // accepted.
                    out[c - 1] <<= rtl::OUString();
                    break;
                case SheetValue::Kind::number:
                    out[c - 1] <<= value.number;
                    break;
                case SheetValue::Kind::date:
                    out[c - 1] <<= from_1900_serial(value.number) - shift;
                    date_cells.emplace_back(r, c);
                    break;
                case SheetValue::Kind::text:
                    out[c - 1] <<= to_ou(text_as_stored(value.text));
                    break;
            }
        }
        row_out[r - first] = std::move(row);
    }
    return rows;
}

// True when a text of the block spans more than one line, so that its row needs more than
// the height of one line.
bool has_multiline_text(const Block& block) {
    for (int r = 1; r <= block.rows(); ++r) {
        for (int c = 1; c <= block.columns(); ++c) {
            const SheetValue& value = block.at(r, c);
            if (value.kind == SheetValue::Kind::text &&
                value.text.find_first_of("\n\r") != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

// Whether no cell of the range has a font, a size, wrapping or a rotation of its own, so
// that a line of text in it fits the height its row has: then fitting the rows to new
// contents changes nothing.
bool plain_text_formats(const Reference<css::table::XCellRange>& cells) {
    Reference<css::beans::XPropertyState> states(cells, UNO_QUERY);
    if (!states.is()) return false;
    for (const char* property : {"CharHeight", "CharFontName", "IsTextWrapped", "RotateAngle"}) {
        if (states->getPropertyState(to_ou(property)) != css::beans::PropertyState_DEFAULT_VALUE)
            return false;
    }
    return true;
}

// Holds the office's fitting of row heights to new contents off while a block of single
// lines is written into cells of plain formats, and gives the document its own setting back at the
// end, also when the write fails. After every cell the office would measure the text of every cell
// written, which takes longer than the write itself, only to find the height of one line that the
// rows have anyway.
class RowHeightPause {
  public:
    explicit RowHeightPause(Reference<css::beans::XPropertySet> document)
        : document_(std::move(document)) {
        document_->getPropertyValue(to_ou(property)) >>= enabled_;
        if (enabled_) document_->setPropertyValue(to_ou(property), Any(false));
    }
    ~RowHeightPause() {
        if (!enabled_) return;
        try {
            document_->setPropertyValue(to_ou(property), Any(true));
        } catch (const uno::Exception&) {
            // The office was lost during the write; the document went with it.
        }
    }
    RowHeightPause(const RowHeightPause&) = delete;
    RowHeightPause& operator=(const RowHeightPause&) = delete;

  private:
    static constexpr std::string_view property = "IsAdjustHeightEnabled";
    Reference<css::beans::XPropertySet> document_;
    bool enabled_ = false;
};

}  // namespace

void CalcBackend::set_values(const CellRange& range, const Block& block) {
    guarded([&](Session& s) {
        OfficeDocument document;
        Reference<css::table::XCellRange> cells = s.range_to_change(range, document);
        const double shift = Session::null_date_shift(document);
        const int columns = block.columns();
        const int chunk_rows =
            static_cast<int>(std::max<long long>(1, write_chunk_cells_ / std::max(1, columns)));
        std::optional<RowHeightPause> pause;
        if (!has_multiline_text(block) && plain_text_formats(cells)) {
            pause.emplace(Reference<css::beans::XPropertySet>(document.model, UNO_QUERY_THROW));
        }
        std::vector<std::pair<int, int>> date_cells;  // block row and column
        // The last chunk first and the first one last: a write cut part way leaves the
        // block's top rows empty.
        const int chunks = (block.rows() + chunk_rows - 1) / chunk_rows;
        for (int chunk = chunks - 1; chunk >= 0; --chunk) {
            const int first = 1 + chunk * chunk_rows;
            const int last = std::min(block.rows(), first + chunk_rows - 1);
            Reference<css::table::XCellRange> part =
                cells->getCellRangeByPosition(0, first - 1, columns - 1, last - 1);
            Reference<css::sheet::XCellRangeData>(part, UNO_QUERY_THROW)
                ->setDataArray(office_rows(block, first, last, shift, date_cells));
        }
        // A date keeps a date format and gets one when its cell had none.
        if (date_cells.empty()) return;
        Reference<css::util::XNumberFormats> formats = Session::number_formats(document);
        sal_Int32 date_key = -1;
        for (const auto& [r, c] : date_cells) {
            Reference<css::beans::XPropertySet> cell(cells->getCellByPosition(c - 1, r - 1),
                                                     UNO_QUERY_THROW);
            sal_Int32 key = 0;
            cell->getPropertyValue("NumberFormat") >>= key;
            if (Session::is_date_key(formats, key)) continue;
            if (date_key < 0) {
                const rtl::OUString code = to_ou(date_cell_format);
                date_key = formats->queryKey(code, format_locale(), false);
                if (date_key < 0) date_key = formats->addNew(code, format_locale());
            }
            cell->setPropertyValue("NumberFormat", Any(date_key));
        }
    });
}

Block CalcBackend::values(const CellRange& range) {
    return guarded([&](Session& s) {
        OfficeDocument document = s.required_document();
        return Session::read_cells(document, Session::view(document)->getActiveSheet(), range);
    });
}

SheetRead CalcBackend::read_sheet(const std::optional<std::string>& book,
                                  const std::optional<std::string>& sheet,
                                  const std::optional<CellRange>& range) {
    return guarded([&](Session& s) {
        const OfficeDocument document = book ? s.named_document(*book) : s.required_document();
        Reference<css::sheet::XSpreadsheet> chosen;
        if (sheet) {
            const std::vector<std::string> names = Session::sheet_names(document);
            for (std::size_t i = 0; i < names.size() && !chosen.is(); ++i) {
                if (equals_ignore_case(names[i], *sheet)) {
                    chosen = Session::sheet_at(document, static_cast<int>(i));
                }
            }
            if (!chosen.is()) {
                throw SpreadsheetError("The workbook \"" + document.name +
                                       "\" has no sheet named \"" + *sheet + "\".");
            }
        } else {
            // The document's own view knows its active sheet, whichever document is active.
            chosen = Session::view(document)->getActiveSheet();
        }
        SheetRead read;
        read.book = document.name;
        read.sheet = Session::sheet_name(chosen);
        const std::optional<CellRange> cells = range ? range : Session::used_area(chosen);
        if (!cells) {
            throw SpreadsheetError("The sheet \"" + read.sheet + "\" of \"" + read.book +
                                   "\" is empty.");
        }
        read.range = *cells;
        if (static_cast<long long>(read.range.rows()) * read.range.columns() >
            TExcelcom::max_block_cells) {
            throw SpreadsheetError("The range " + range_reference(read.range) +
                                   " is too large to read at once.");
        }
        read.block = Session::read_cells(document, chosen, read.range);
        return read;
    });
}

std::string CalcBackend::open_document(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw SpreadsheetError("There is no file \"" + path + "\" to open.");
    }
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    rtl::OUString url;
    if (error || osl::FileBase::getFileURLFromSystemPath(
                     to_ou(absolute.lexically_normal().string()), url) != osl::FileBase::E_None) {
        throw SpreadsheetError("The file \"" + path + "\" has no name the office can open.");
    }
    return guarded([&](Session& s) {
        // A file that is open already is only activated: loading it again would open a
        // second, read-only copy.
        for (const OfficeDocument& document : s.documents()) {
            if (document.model->getURL() != url) continue;
            document.frame->activate();
            Reference<css::frame::XFramesSupplier>(s.desktop, UNO_QUERY_THROW)
                ->setActiveFrame(document.frame);
            return document.name;
        }
        // Hidden first, shown only where the office shows windows (see add_workbook).
        const bool shows_windows = s.shows_windows();
        Sequence<css::beans::PropertyValue> arguments(1);
        arguments.getArray()[0].Name = "Hidden";
        arguments.getArray()[0].Value <<= true;
        Reference<css::frame::XComponentLoader> loader(s.desktop, UNO_QUERY_THROW);
        Reference<css::lang::XComponent> loaded;
        try {
            loaded = loader->loadComponentFromURL(url, "_blank", 0, arguments);
        } catch (const uno::Exception& failure) {
            const std::string reason = from_ou(failure.Message);
            throw SpreadsheetError(std::string(office_name) + " could not open \"" + path + "\"" +
                                   (reason.empty() ? "" : ": " + reason) + ".");
        }
        if (!loaded.is()) {
            throw SpreadsheetError(std::string(office_name) + " could not open \"" + path + "\".");
        }
        Reference<css::sheet::XSpreadsheetDocument> spreadsheet(loaded, UNO_QUERY);
        if (!spreadsheet.is()) {
            loaded->dispose();
            throw SpreadsheetError("\"" + path + "\" is not a spreadsheet.");
        }
        Reference<css::frame::XModel> model(loaded, UNO_QUERY_THROW);
        Reference<css::frame::XFrame> frame = model->getCurrentController()->getFrame();
        if (shows_windows) frame->getContainerWindow()->setVisible(true);
        frame->activate();
        Reference<css::frame::XFramesSupplier>(s.desktop, UNO_QUERY_THROW)->setActiveFrame(frame);
        return from_ou(Reference<css::frame::XTitle>(model, UNO_QUERY_THROW)->getTitle());
    });
}

}  // namespace velmora
