#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The RDML version of a document by a plain text scan of its first eleven lines (split
// at CR, LF and CR LF; a UTF-8 byte order mark is no text). Lines are cut into tokens at
// spaces and control characters; a token that starts with a double quote runs to the
// matching quote, loses its quotes and reads a doubled quote as one. The first line with
// a token "<rdml" (letter case ignored) is the root line; the version is the three
// characters nine after the start of "version" in the first of its tokens 1 to 11 that
// holds that word, the empty text when none does, and "not found" without a root line.
std::string rdml_version_of_text(std::string_view text);
// rdml_version_of_text on the file's content; throws RdmlError when it cannot be read.
std::string GetRDMLversion(const std::string& xml_file);

// The decimal separator of a document's numbers: the first text between "<cq>" and
// "</cq>" (or "<fluor>" and "</fluor>" when the file has a "<fluor>" anywhere) on one
// line that holds "." or ","; each text without one is removed from its line before the
// line is searched again. ',' when that text holds a comma and no full stop, '.' in every
// other case. When no such text is found, the first cq or fluor element written with a
// namespace prefix ("<r:cq>") whose text holds "." or "," decides; without any, '.'
// (integer values only, or no values), since RDML numbers are XML doubles.
char input_separator_of_text(std::string_view text);
// input_separator_of_text on the file's content; throws RdmlError when it cannot be read.
char GetInputSeparator(const std::string& xml_file);

// The whole content of a file; throws RdmlError when it cannot be read.
std::string read_text_file(const std::string& path);

}  // namespace velmora
