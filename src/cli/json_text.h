#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Writes a JSON document straight into a text, laid out as nlohmann::json's dump(2) lays
// it out, byte for byte: members and elements each on a line of their own, indented by
// two spaces per level, empty containers as "{}" and "[]", numbers in nlohmann's forms.
// The caller opens and closes the containers in order and names each member of an object
// by key() before its value.
class JsonText {
  public:
    // A writer whose outermost values lie `depth` levels deep, for a part of a larger
    // document that is put into it by raw().
    explicit JsonText(int depth = 0) : depth_(depth) {}

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    // The key of the next member; keys are written with the escapes of texts.
    void key(std::string_view name);

    void null();
    void boolean(bool value);
    void integer(long long value);
    // A finite number in nlohmann's shortest round-trip form ("1.0", "1e-05"); NaN and
    // the infinities as null.
    void number(double value);
    // A UTF-8 text, quoted, with nlohmann's escapes.
    void text(std::string_view utf8);
    // A value written by another JsonText of this one's current depth, put in as it is.
    void raw(std::string_view json);

    const std::string& str() const { return out_; }
    std::string take() { return std::move(out_); }

  private:
    // Starts a value: the separator and indentation it needs where it stands.
    void start_value();
    // A quoted text, without the start of a value.
    void write_text(std::string_view utf8);
    void open(char bracket);
    void close(char bracket);
    void indent(int levels) { out_.append(static_cast<size_t>(levels) * 2, ' '); }

    std::string out_;
    int depth_ = 0;
    // Per open container: whether it holds a value yet.
    std::vector<bool> filled_;
    bool after_key_ = false;
};

}  // namespace velmora
