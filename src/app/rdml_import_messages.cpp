/*
 * Turns the outcome of an RDML import into the boxes the user sees, in the order they are shown,
 * and shows none itself. Two flags go with each text: whether the busy cursor and the progress
 * window stay up behind the box. RdmlHandlers::read_one obeys them before each box.
 */
#include "app/rdml_import_messages.h"

#include "rdml/rdml_import.h"

namespace velmora {
namespace {

constexpr const char* kWarningTitle = "Warning";
constexpr const char* kInformationTitle = "Information";

}  // namespace

std::vector<RdmlImportMessage> rdml_import_messages(const RdmlImportOutcome& outcome) {
    const auto information = [](const std::string& text, bool under_busy, bool over_progress) {
        return RdmlImportMessage{MessageKind::information, kInformationTitle, text, under_busy,
                                 over_progress};
    };
    const auto warning = [](const std::string& text, bool under_busy) {
        return RdmlImportMessage{MessageKind::warning, kWarningTitle, text, under_busy, false};
    };
    switch (outcome.status) {
        case RdmlImportStatus::imported:
            return {};
        case RdmlImportStatus::not_extracted: {
            // What the archive lacked comes first, then that the unzipping failed.
            std::vector<RdmlImportMessage> messages;
            if (outcome.extract.status == ExtractStatus::no_xml_entry) {
                messages.push_back(warning(outcome.extract.detail, true));
            } else if (outcome.extract.status == ExtractStatus::cannot_handle) {
                messages.push_back(information(outcome.extract.detail, true, false));
            }
            // Comes last because read_one drops the busy cursor before it and does not take it
            // again. An archive without an XML entry thus gives two boxes, the first under the
            // busy cursor.
            messages.push_back(warning(kUnzipFailedMessage, false));
            return messages;
        }
        case RdmlImportStatus::unreadable:
        case RdmlImportStatus::import_failed:
            return {information(import_failure_text(outcome.detail), false, false)};
        case RdmlImportStatus::version_refused:
            return {warning(outcome.detail, true)};
        // The only status whose box appears while the progress window is still up.
        case RdmlImportStatus::reading_failed:
            return {information(import_failure_text(outcome.detail), true, true)};
        case RdmlImportStatus::annotations_differ:
            return {warning(kAnnotationStructureMessage, false)};
    }
    return {};
}

}  // namespace velmora
