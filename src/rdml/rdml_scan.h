#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The text lines of a document: split at CR, LF and CR LF; a UTF-8 byte order mark at
// the start is not part of the text.
std::vector<std::string_view> text_lines(std::string_view text);

// The tokens of one line: separated by spaces and control characters; a token that
// starts with a double quote runs to the matching quote, loses its quotes and reads a
// doubled quote as one.
std::vector<std::string> line_tokens(std::string_view line);

// The RDML version of a document by a plain text scan of its first eleven lines: the
// three characters nine after the start of "version" in the first of tokens 1 to 11 of
// the root element line that holds it; "not found" when no line has a token "<rdml"
// (letter case ignored); the empty text when that line names no version.
std::string rdml_version_of_text(std::string_view text);
// rdml_version_of_text on the file's content; throws RdmlError when it cannot be read.
std::string GetRDMLversion(const std::string& xml_file);

// The decimal separator of a document's numbers: the first text between "<cq>" and
// "</cq>" (or "<fluor>" and "</fluor>" when the file has a "<fluor>" anywhere) in lines 1
// to 1001 that holds "." or ","; '.' when it holds a full stop, ',' in every other case.
char input_separator_of_text(std::string_view text);
// input_separator_of_text on the file's content; throws RdmlError when it cannot be read.
char GetInputSeparator(const std::string& xml_file);

// The whole content of a file; throws RdmlError when it cannot be read.
std::string read_text_file(const std::string& path);

}  // namespace velmora
