/*
 * Builds XML by appending to a string that the caller owns, and holds back the '>' of a start tag
 * until it is known whether content follows. Plain text passes through xml_text and then one of
 * the two escape helpers; the methods for escaped or raw input append it as it is. The calls must
 * nest: open, then attributes, then children or text elements, then close.
 */
#include "rdml/xml_stream.h"

#include "engine/text_util.h"
#include "engine/xml_text.h"

namespace velmora {
namespace {

void append_escaped_text(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
}

// The serialisation writes a character below 32 in an attribute as "&#" and two
// decimal digits; xml_text leaves only tab, line feed and carriage return of them.
void append_escaped_attribute(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\t':
                out += "&#09;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                out += c;
        }
    }
}

}  // namespace

XmlValue attribute_value(std::string_view text) {
    XmlValue value;
    value.text = std::string(text);
    const std::string checked = xml_text(text);
    // Compared with as_utf8(text), not with `text` itself, so a difference that as_utf8 makes as
    // well does not count as a replacement.
    value.replaced = checked != as_utf8(text);
    append_escaped_attribute(value.escaped, checked);
    return value;
}

void repeat_replacements(const XmlValue& value) {
    // The call is made for its counting alone. It needs the original text, because in `escaped`
    // the replacements are already made.
    if (value.replaced) (void)xml_text(value.text);
}

std::string escaped_text(std::string_view text) {
    std::string out;
    append_escaped_text(out, xml_text(text));
    return out;
}

std::string escaped_attribute(std::string_view text) {
    std::string out;
    append_escaped_attribute(out, xml_text(text));
    return out;
}

void XmlStream::start_content() {
    // Clearing the flag below means that only the first content of an element adds the '>'.
    if (tag_open_) out_ += '>';
    tag_open_ = false;
}

void XmlStream::open(std::string_view name) {
    start_content();
    out_ += '<';
    out_ += name;
    // The stack holds its own copy, since the caller's view may be gone by the time close() needs
    // the name.
    open_.emplace_back(name);
    tag_open_ = true;
}

void XmlStream::attribute(std::string_view name, std::string_view value) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    append_escaped_attribute(out_, xml_text(value));
    out_ += '"';
}

void XmlStream::escaped_attribute(std::string_view name, std::string_view escaped) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    out_ += escaped;
    out_ += '"';
}

void XmlStream::text_element(std::string_view name, std::string_view value) {
    begin_text_element(name);
    append_escaped_text(out_, xml_text(value));
    end_text_element(name);
}

void XmlStream::escaped_text_element(std::string_view name, std::string_view escaped) {
    begin_text_element(name);
    out_ += escaped;
    end_text_element(name);
}

// A text element never goes on the stack, so its parent stays the element that close() ends.
void XmlStream::begin_text_element(std::string_view name) {
    start_content();
    out_ += '<';
    out_ += name;
    out_ += '>';
}

void XmlStream::end_text_element(std::string_view name) {
    out_ += "</";
    out_ += name;
    out_ += '>';
}

void XmlStream::close() {
    // A start tag still open means that nothing was put inside, which gives `<a/>`. There must be
    // an open element, as back() and pop_back() need a non-empty stack.
    if (tag_open_) {
        out_ += "/>";
        tag_open_ = false;
    } else {
        out_ += "</";
        out_ += open_.back();
        out_ += '>';
    }
    open_.pop_back();
}

void XmlStream::append_raw(std::string_view elements) {
    // An empty run must not end the start tag, or close() would write `<a></a>` where `<a/>` is
    // due.
    if (elements.empty()) return;
    start_content();
    out_ += elements;
}

}  // namespace velmora
