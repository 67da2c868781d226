/*
 * Checks which message boxes an RDML import outcome turns into. A table pairs each outcome with
 * the boxes expected for it, and one loop passes the outcomes to rdml_import_messages and compares
 * the results. No dialog is opened: the function returns plain data, so wording, kind, flags and
 * order can be compared directly.
 */
#include "app/rdml_import_messages.h"

#include <gtest/gtest.h>

#include "rdml/rdml_import.h"

namespace velmora {
namespace {

TEST(RdmlImportMessages, EachRefusalShowsItsBoxesInOrder) {
    struct Shown {
        MessageKind kind;
        std::string title;
        std::string text;
        bool under_busy;
        bool over_progress;
        // Equality over all five members lets EXPECT_EQ compare whole vectors, so a missing, extra
        // or reordered box fails as well as a wrong text.
        bool operator==(const Shown&) const = default;
    };
    struct Case {
        const char* name;
        RdmlImportOutcome outcome;
        std::vector<Shown> shown;
    };
    // Cases that fail after extraction leave the extract result at its default; only the
    // not_extracted ones pass one.
    const auto outcome = [](RdmlImportStatus status, std::string detail,
                            ExtractResult extract = {}) {
        RdmlImportOutcome result;
        result.status = status;
        result.detail = std::move(detail);
        result.extract = std::move(extract);
        return result;
    };
    const Shown unzip{MessageKind::warning, "Warning", kUnzipFailedMessage, false, false};
    // When extraction fails the text is built from the extract message, not from the detail: "not
    // opened" passes "x" as detail but expects the extract message with its first letter raised,
    // then ". " and the general text. An empty message leaves the general text alone.
    const std::vector<Case> cases = {
        {"imported", {}, {}},
        {"no XML entry",
         outcome(RdmlImportStatus::not_extracted, no_xml_entry_message,
                 {ExtractStatus::no_xml_entry, no_xml_entry_message}),
         {{MessageKind::warning, "Warning",
           std::string(no_xml_entry_message) + ". " + kUnzipFailedMessage, false, false}}},
        {"cannot handle",
         outcome(RdmlImportStatus::not_extracted, cannot_handle_message,
                 {ExtractStatus::cannot_handle, cannot_handle_message}),
         {{MessageKind::warning, "Warning",
           std::string(cannot_handle_message) + ". " + kUnzipFailedMessage, false, false}}},
        {"not opened",
         outcome(RdmlImportStatus::not_extracted, "x",
                 {ExtractStatus::not_opened, "the file cannot be opened"}),
         {{MessageKind::warning, "Warning",
           std::string("The file cannot be opened. ") + kUnzipFailedMessage, false, false}}},
        {"no entry chosen",
         outcome(RdmlImportStatus::not_extracted, "", {ExtractStatus::not_chosen, ""}),
         {unzip}},
        {"version",
         outcome(RdmlImportStatus::version_refused, "version 1.4"),
         {{MessageKind::warning, "Warning", "version 1.4", true, false}}},
        {"reading",
         outcome(RdmlImportStatus::reading_failed, "no cq"),
         {{MessageKind::information, "Information", "Import RDML data failed\nno cq", true, true}}},
        {"annotations",
         outcome(RdmlImportStatus::annotations_differ, kAnnotationStructureMessage),
         {{MessageKind::warning, "Warning", kAnnotationStructureMessage, false, false}}},
        {"import",
         outcome(RdmlImportStatus::import_failed, "lost columns"),
         {{MessageKind::information, "Information", "Import RDML data failed\nlost columns", false,
           false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Shown> shown;
        for (const RdmlImportMessage& m : rdml_import_messages(c.outcome))
            shown.push_back({m.kind, m.title, m.text, m.under_busy, m.over_progress});
        EXPECT_EQ(shown, c.shown);
    }
}

}  // namespace
}  // namespace velmora
