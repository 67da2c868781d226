#include "rdml/rdml_scan.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "engine/data_table.h"
#include "engine/text_util.h"
#include "rdml/rdml_error.h"

namespace velmora {
namespace {

// Spaces and control characters separate tokens; a NUL ends the line's text.
bool is_blank(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= ' ';
}

constexpr size_t version_lines = 11;
constexpr size_t version_tokens = 11;

// Hands out the text lines of a document one after the other. The next LF is found with
// memchr and remembered while it lies ahead; a CR is looked for only before it, so a scan
// that stops after a few lines reads no more of the text than those lines, and one over
// a document with CR line ends still costs one pass.
class LineReader {
  public:
    explicit LineReader(std::string_view text) : text_(text) {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
    }

    bool next(std::string_view& line) {
        if (start_ >= text_.size()) return false;
        if (next_lf_ < start_ || next_lf_ == unknown) {
            next_lf_ = position_of('\n', text_.size());
            next_cr_ = unknown;
        }
        if (next_cr_ < start_ || next_cr_ == unknown) next_cr_ = position_of('\r', next_lf_);
        const size_t end = std::min(next_cr_, next_lf_);
        line = text_.substr(start_, end - start_);
        start_ = end;
        if (end < text_.size()) {
            const bool crlf =
                text_[end] == '\r' && end + 1 < text_.size() && text_[end + 1] == '\n';
            start_ += crlf ? 2 : 1;
        }
        return true;
    }

  private:
    // The position of the first `c` from the line start before `limit`, else `limit`.
    size_t position_of(char c, size_t limit) const {
        const void* found = std::memchr(text_.data() + start_, c, limit - start_);
        return found ? static_cast<size_t>(static_cast<const char*>(found) - text_.data()) : limit;
    }

    static constexpr size_t unknown = std::string_view::npos;

    std::string_view text_;
    size_t start_ = 0;
    size_t next_cr_ = unknown;  // the next CR, or next_lf_ when none stands before it
    size_t next_lf_ = unknown;
};

// Reads the tokens of one line in order without keeping them all: the root line of a
// document written without line breaks holds the whole element tree.
class TokenReader {
  public:
    explicit TokenReader(std::string_view line) : line_(line.substr(0, line.find('\0'))) {
        skip_blanks();
    }

    // The next token, or false at the end of the line. `token` views either the line or
    // `quoted_`, which holds the text of a quoted token.
    bool next(std::string_view& token) {
        if (position_ >= line_.size()) return false;
        if (line_[position_] == '"') {
            quoted_.clear();
            ++position_;
            while (position_ < line_.size()) {
                if (line_[position_] == '"') {
                    if (position_ + 1 < line_.size() && line_[position_ + 1] == '"') {
                        quoted_ += '"';
                        position_ += 2;
                        continue;
                    }
                    ++position_;
                    break;
                }
                quoted_ += line_[position_++];
            }
            token = quoted_;
        } else {
            const size_t start = position_;
            while (position_ < line_.size() && !is_blank(line_[position_])) ++position_;
            token = line_.substr(start, position_ - start);
        }
        skip_blanks();
        return true;
    }

  private:
    void skip_blanks() {
        while (position_ < line_.size() && is_blank(line_[position_])) ++position_;
    }

    std::string_view line_;
    size_t position_ = 0;
    std::string quoted_;
};

// True when the text between an opening tag and its closing tag holds a separator;
// `point` tells whether it holds a full stop.
bool holds_separator(std::string_view between, bool& point) {
    point = between.find('.') != std::string_view::npos;
    return point || between.find(',') != std::string_view::npos;
}

// The separator scan of one line. Removing a taken text joins what stood before it with
// what followed, and the next opening tag may then start in the kept text. The kept text
// holds no complete opening tag, so only its last characters can begin one.
std::optional<char> line_separator(std::string_view line, std::string_view open,
                                   std::string_view close) {
    std::string kept;  // the line's text before `rest`, after the removals
    std::string_view rest = line;
    for (;;) {
        // An opening tag across the join: the end of `kept` and the start of `rest`.
        size_t in_kept = 0;  // characters of the tag that stand in `kept`
        for (size_t k = std::min(open.size() - 1, kept.size()); k >= 1; --k) {
            if (std::string_view(kept).substr(kept.size() - k) == open.substr(0, k) &&
                rest.substr(0, open.size() - k) == open.substr(k)) {
                in_kept = k;
                break;
            }
        }
        size_t start = 0;  // where the tag starts in `rest`, or where its rest part starts
        size_t open_end = 0;
        if (in_kept > 0) {
            open_end = open.size() - in_kept;
        } else {
            start = rest.find(open);
            if (start == std::string_view::npos) return std::nullopt;
            open_end = start + open.size();
        }
        const size_t end = rest.find(close, open_end);
        if (end == std::string_view::npos) return std::nullopt;
        bool point = false;
        if (holds_separator(rest.substr(open_end, end - open_end), point)) {
            return point ? '.' : ',';
        }
        if (in_kept > 0) {
            kept.resize(kept.size() - in_kept);
        } else {
            kept.append(rest.substr(0, start));
        }
        rest.remove_prefix(end + close.size());
    }
}

bool is_name_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

// The separator of the first cq or fluor element written with a namespace prefix
// ("<r:cq>30,25</r:cq>") whose text holds "." or ","; nothing when there is none.
std::optional<char> prefixed_separator(std::string_view text) {
    for (size_t open = text.find('<'); open != std::string_view::npos;
         open = text.find('<', open + 1)) {
        size_t colon = open + 1;
        while (colon < text.size() && is_name_character(text[colon])) ++colon;
        if (colon == open + 1 || colon >= text.size() || text[colon] != ':') continue;
        const std::string_view rest = text.substr(colon + 1);
        const size_t name = rest.starts_with("cq>") ? 3 : rest.starts_with("fluor>") ? 6 : 0;
        if (name == 0) continue;
        const std::string_view value = rest.substr(name, rest.find('<', name) - name);
        bool point = false;
        if (holds_separator(value, point)) return point ? '.' : ',';
    }
    return std::nullopt;
}

}  // namespace

std::string rdml_version_of_text(std::string_view text) {
    LineReader lines(text);
    std::string_view line;
    for (size_t l = 0; l < version_lines && lines.next(line); ++l) {
        TokenReader reader(line);
        std::vector<std::string> first_tokens;
        bool root_line = false;
        std::string_view token;
        while (reader.next(token)) {
            if (first_tokens.size() < version_tokens) first_tokens.emplace_back(token);
            root_line = root_line || (token.size() == 5 && equals_ignore_case(token, "<rdml"));
            if (root_line && first_tokens.size() >= version_tokens) break;
        }
        if (!root_line) continue;
        for (const std::string& candidate : first_tokens) {
            const size_t position = candidate.find("version");
            if (position != std::string::npos) {
                const size_t start = position + 9;
                return start < candidate.size() ? candidate.substr(start, 3) : std::string();
            }
        }
        return std::string();
    }
    return "not found";
}

char input_separator_of_text(std::string_view text) {
    // A "<fluor>" on any line of the file: no line break can stand inside the tag.
    const bool fluor = text.find("<fluor>") != std::string_view::npos;
    const std::string_view open = fluor ? "<fluor>" : "<cq>";
    const std::string_view close = fluor ? "</fluor>" : "</cq>";
    LineReader lines(text);
    std::string_view line;
    while (lines.next(line)) {
        if (const std::optional<char> found = line_separator(line, open, close)) return *found;
    }
    // Documents that write their elements with a prefix hold no "<cq>" at all.
    if (const std::optional<char> found = prefixed_separator(text)) return *found;
    // RDML numbers are XML doubles: without a number that says otherwise, a full stop.
    return '.';
}

std::string read_text_file(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> input(std::fopen(path.c_str(), "rb"),
                                                          &std::fclose);
    if (!input) throw RdmlError("Cannot read '" + path + "': " + std::strerror(errno));
    std::string content;
    struct stat info {};
    if (::fstat(::fileno(input.get()), &info) == 0 && info.st_size > 0) {
        content.reserve(static_cast<size_t>(info.st_size));
    }
    char buffer[1 << 16];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, input.get())) > 0) {
        content.append(buffer, count);
    }
    if (std::ferror(input.get())) throw RdmlError("Cannot read '" + path + "'");
    return content;
}

std::string GetRDMLversion(const std::string& xml_file) {
    return rdml_version_of_text(read_text_file(xml_file));
}

char GetInputSeparator(const std::string& xml_file) {
    return input_separator_of_text(read_text_file(xml_file));
}

}  // namespace velmora
