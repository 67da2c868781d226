/*
 * Builds indented JSON by appending to one string. Values, keys and opening brackets all pass
 * through start_value, which picks separator and indentation from the stack of open containers,
 * while close pops that stack. A key sets a flag that keeps its value on the same line.
 */
#include "cli/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace velmora {

void JsonText::start_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    // An outermost value gets no line break or indentation, so it can follow a key when raw()
    // inserts it.
    if (filled_.empty()) return;
    out_ += filled_.back() ? ",\n" : "\n";
    filled_.back() = true;
    indent(depth_ + static_cast<int>(filled_.size()));
}

void JsonText::open(char bracket) {
    start_value();
    out_ += bracket;
    filled_.push_back(false);
}

void JsonText::close(char bracket) {
    // A container without values closes on the same line, giving "{}" or "[]".
    const bool filled = filled_.back();
    filled_.pop_back();
    if (filled) {
        out_ += '\n';
        indent(depth_ + static_cast<int>(filled_.size()));
    }
    out_ += bracket;
}

void JsonText::key(std::string_view name) {
    start_value();
    write_text(name);
    out_ += ": ";
    after_key_ = true;
}

void JsonText::null() {
    start_value();
    out_ += "null";
}

void JsonText::boolean(bool value) {
    start_value();
    out_ += value ? "true" : "false";
}

void JsonText::integer(long long value) {
    start_value();
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion always fits.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out_.append(buffer, static_cast<size_t>(end - buffer));
}

void JsonText::number(double value) {
    start_value();
    if (!std::isfinite(value)) {
        out_ += "null";
        return;
    }
    // nlohmann's own conversion, as its serializer calls it.
    char buffer[64];
    const char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, static_cast<size_t>(end - buffer));
}

void JsonText::text(std::string_view utf8) {
    start_value();
    write_text(utf8);
}

void JsonText::write_text(std::string_view utf8) {
    // Most texts need no escape; the others go through nlohmann's own escaping.
    const bool plain = std::all_of(utf8.begin(), utf8.end(), [](char c) {
        // The casts matter where char is signed, as bytes from 0x80 would otherwise compare as
        // negative.
        return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x80 &&
               c != '"' && c != '\\';
    });
    if (plain) {
        out_ += '"';
        out_ += utf8;
        out_ += '"';
    } else {
        out_ += nlohmann::json(std::string(utf8)).dump();
    }
}

void JsonText::raw(std::string_view json) {
    start_value();
    out_ += json;
}

}  // namespace velmora
