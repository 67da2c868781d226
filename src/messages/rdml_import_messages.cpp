#include "messages/rdml_import_messages.h"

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
            // One message: why the document could not be taken from the file, then what
            // may help.
            std::string reason = outcome.extract.status == ExtractStatus::not_chosen
                                     ? std::string()
                                     : outcome.extract.detail;
            if (!reason.empty()) {
                if (reason[0] >= 'a' && reason[0] <= 'z') reason[0] = char(reason[0] - 'a' + 'A');
                if (reason.back() != '.') reason += '.';
                reason += ' ';
            }
            return {warning(reason + kUnzipFailedMessage, false)};
        }
        case RdmlImportStatus::import_failed:
            return {information(import_failure_text(outcome.detail), false, false)};
        case RdmlImportStatus::version_refused:
            return {warning(outcome.detail, true)};
        case RdmlImportStatus::reading_failed:
            return {information(import_failure_text(outcome.detail), true, true)};
        case RdmlImportStatus::annotations_differ:
            return {warning(kAnnotationStructureMessage, false)};
    }
    return {};
}

}  // namespace velmora
