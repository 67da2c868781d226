#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Appends an XML document to a text as it is written, in document order, with the bytes
// that the document model's raw serialisation gives the same tree: no indentation, a
// childless element closed as `<name a="v"/>`, an element with text as
// `<name>text</name>` (also for an empty text), character data escaped for &, < and >,
// attribute values for &, <, " and tab, line feed and carriage return. Every text goes
// through xml_text first, as it does into the document model.
class XmlStream {
  public:
    explicit XmlStream(std::string& out) : out_(out) {}

    // Starts a child element of the element open (or the root element).
    void open(std::string_view name);
    // An attribute of the element just opened; before any child or text of it.
    void attribute(std::string_view name, std::string_view value);
    // The same with a value that is escaped already (escaped_attribute).
    void escaped_attribute(std::string_view name, std::string_view escaped);
    // A child element holding `value` only.
    void text_element(std::string_view name, std::string_view value);
    // A child element holding an escaped text (a number, a fixed word).
    void escaped_text_element(std::string_view name, std::string_view escaped);
    // Ends the element opened last.
    void close();
    // Appends text that is a complete run of elements already (a slice of a list made
    // apart) inside the element open.
    void append_raw(std::string_view elements);
    // Makes room for `bytes` more of text, before a large append_raw.
    void reserve(std::size_t bytes) { out_.reserve(out_.size() + bytes); }

  private:
    // Ends the open start tag before content follows.
    void start_content();
    // The start and end tags around the text of a text element.
    void begin_text_element(std::string_view name);
    void end_text_element(std::string_view name);

    std::string& out_;
    std::vector<std::string> open_;  // names of the open elements, outermost first
    bool tag_open_ = false;          // the start tag of open_.back() is not yet ended
};

// A text as an attribute value: `text` after xml_text, escaped, and whether xml_text
// replaced characters of it. A value written many times (an id every reaction names) is
// escaped once; `replaced` tells that each further use must still count its replacements
// (repeat_replacements).
struct XmlValue {
    std::string text;
    std::string escaped;
    bool replaced = false;
};
XmlValue attribute_value(std::string_view text);
// Counts the replacements of a further use of `value` as xml_text does for every text
// written; nothing for a value without any.
void repeat_replacements(const XmlValue& value);

// `text` after xml_text, escaped as character data.
std::string escaped_text(std::string_view text);
// `text` after xml_text, escaped as an attribute value in double quotes.
std::string escaped_attribute(std::string_view text);

}  // namespace velmora
