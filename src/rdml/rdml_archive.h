#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The entry of an .rdml archive that holds the RDML document.
inline constexpr const char* rdml_entry_name = "rdml_data.xml";

// Largest uncompressed entry we extract: 2 GiB. A crafted archive must not fill the disk.
inline constexpr std::uint64_t max_rdml_entry_size = std::uint64_t{1} << 31;

inline constexpr const char* no_xml_entry_message = "RDML archive should contain an XML file";
inline constexpr const char* cannot_handle_message =
    "RDML file cannot be handled and has to be re-zipped. See the -Read RDML- page in the "
    "online Help";

// Asks which XML entry holds the RDML document when an archive lacks "rdml_data.xml" and
// holds several: gets the XML entries' names in archive order and returns the index of the
// chosen one in that list, or nothing when the question closed without a choice.
using ChooseXmlEntry =
    std::function<std::optional<size_t>(const std::vector<std::string>& xml_names)>;

// True when the stored entry name denotes `name` in the root of the archive: letter case
// is ignored, "\" and "/" are the same separator and a drive ("C:") or UNC
// ("\\server\share") prefix does not count; an entry in a sub-folder does not match.
bool entry_name_matches(std::string_view stored_name, std::string_view name);

// How an extraction ended.
enum class ExtractStatus {
    extracted,
    not_opened,     // the file cannot be opened at all
    no_xml_entry,   // no usable entry ("RDML archive should contain an XML file")
    cannot_handle,  // a damaged archive, an unsupported method, encryption, an entry above
                    // 2 GiB or one that holds other than it claims
    not_chosen,     // the entry dialog closed without a choice
};

// The outcome of an extraction, with what went wrong in words where there is more to say.
struct ExtractResult {
    ExtractStatus status = ExtractStatus::extracted;
    std::string detail;

    bool ok() const { return status == ExtractStatus::extracted; }
};

// Extracts the RDML document of the archive `rdml_file` into `xml_file` (replacing its
// content). Takes the entry "rdml_data.xml", else the single entry when its extension is
// ".xml", else the one XML entry whose root element is rdml, else the XML entry that
// `choose` picks (without a chooser the first XML entry is taken). A failed extraction leaves
// `xml_file` empty once it was written to.
ExtractResult ExtractXMLFromRdml(const std::string& rdml_file, const std::string& xml_file,
                                 const ChooseXmlEntry& choose);

// ExtractXMLFromRdml into memory: the same entry rules, checks and results, with the
// entry's bytes in `document` instead of a file (empty after a failure). An import reads
// the document once this way, without writing and reading back a temporary file.
ExtractResult extract_rdml_document(const std::string& rdml_file, const ChooseXmlEntry& choose,
                                    std::string& document);

// What AddXMLToRDML does with a file that is there already: keep the archive's other
// entries, or make the archive anew over whatever the file holds.
enum class ExistingFile { kept_entries, replaced };

// Packs `xml_file` into the archive `rdml_file` as the entry "rdml_data.xml" (deflated at
// level 9 in blocks on the engine's threads, stored when empty). An existing archive keeps
// its other entries; entries of the same name are replaced. The archive is written
// through a ReplacedFile (engine/replaced_file.h): beside the target, then renamed, a link
// followed, the mode kept, a write-protected file refused, so an interrupted save leaves
// the old file intact, and a signal no temporary file. Throws RdmlError when the archive
// cannot be written, or when an existing file kept is not a ZIP archive (it is left
// untouched).
void AddXMLToRDML(const std::string& rdml_file, const std::string& xml_file,
                  ExistingFile existing = ExistingFile::kept_entries);

// AddXMLToRDML of a document text in memory, the entry dated now: what a writer that made
// the text packs, without a temporary file.
void add_rdml_document(const std::string& rdml_file, std::string_view document,
                       ExistingFile existing = ExistingFile::kept_entries);

}  // namespace velmora
