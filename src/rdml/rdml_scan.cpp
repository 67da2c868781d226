#include "rdml_scan.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "data_table.h"
#include "rdml_error.h"

namespace velmora {
namespace {

// Spaces and control characters separate tokens; a NUL ends the line's text.
bool is_blank(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= ' ';
}

constexpr size_t version_lines = 11;
constexpr size_t version_tokens = 11;
constexpr size_t separator_lines = 1001;

}  // namespace

std::vector<std::string_view> text_lines(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
        lines.push_back(text.substr(start, end - start));
        if (end < text.size()) {
            const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
            end += crlf ? 2 : 1;
        }
        start = end;
    }
    return lines;
}

std::vector<std::string> line_tokens(std::string_view line) {
    const size_t nul = line.find('\0');
    if (nul != std::string_view::npos) line = line.substr(0, nul);
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < line.size() && is_blank(line[i])) ++i;
    while (i < line.size()) {
        std::string token;
        if (line[i] == '"') {
            ++i;
            while (i < line.size()) {
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        token += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                token += line[i++];
            }
        } else {
            while (i < line.size() && !is_blank(line[i])) token += line[i++];
        }
        tokens.push_back(std::move(token));
        while (i < line.size() && is_blank(line[i])) ++i;
    }
    return tokens;
}

std::string rdml_version_of_text(std::string_view text) {
    const std::vector<std::string_view> lines = text_lines(text);
    for (size_t l = 0; l < lines.size() && l < version_lines; ++l) {
        const std::vector<std::string> tokens = line_tokens(lines[l]);
        bool root_line = false;
        for (const std::string& token : tokens) {
            if (equals_ignore_case(token, "<rdml")) {
                root_line = true;
                break;
            }
        }
        if (!root_line) continue;
        for (size_t t = 0; t < tokens.size() && t < version_tokens; ++t) {
            const size_t position = tokens[t].find("version");
            if (position != std::string::npos) {
                const size_t start = position + 9;
                return start < tokens[t].size() ? tokens[t].substr(start, 3) : std::string();
            }
        }
        return std::string();
    }
    return "not found";
}

char input_separator_of_text(std::string_view text) {
    const std::vector<std::string_view> lines = text_lines(text);
    std::string_view open = "<cq>";
    std::string_view close = "</cq>";
    for (const std::string_view line : lines) {
        if (line.find("<fluor>") != std::string_view::npos) {
            open = "<fluor>";
            close = "</fluor>";
            break;
        }
    }
    std::string taken;
    for (size_t l = 0; l < lines.size() && l < separator_lines; ++l) {
        std::string line(lines[l]);
        for (;;) {
            const size_t start = line.find(open);
            if (start == std::string::npos) break;
            const size_t end = line.find(close, start + open.size());
            if (end == std::string::npos) break;
            taken = line.substr(start, end - start);
            if (taken.find_first_of(".,") != std::string::npos) {
                return taken.find('.') != std::string::npos ? '.' : ',';
            }
            line.erase(start, end + close.size() - start);
        }
    }
    return ',';
}

std::string read_text_file(const std::string& path) {
    std::ifstream input(path, std::ios::binary);
    if (!input) throw RdmlError("Cannot read '" + path + "': " + std::strerror(errno));
    std::ostringstream content;
    content << input.rdbuf();
    if (input.bad()) throw RdmlError("Cannot read '" + path + "'");
    return content.str();
}

std::string GetRDMLversion(const std::string& xml_file) {
    return rdml_version_of_text(read_text_file(xml_file));
}

char GetInputSeparator(const std::string& xml_file) {
    return input_separator_of_text(read_text_file(xml_file));
}

}  // namespace velmora
