/*
 * Checks that JsonText, which writes JSON piece by piece, gives the same bytes as the two-space
 * pretty dump of nlohmann::json. replay walks a parsed value and makes the matching writer calls,
 * so any document can be compared without writing the calls by hand. The second test builds one
 * document from parts written by separate writers.
 */
#include "cli/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace velmora {
namespace {

using json = nlohmann::ordered_json;

// Writes `value` through the writer, in the order nlohmann keeps it.
void replay(const json& value, JsonText& out) {
    // Containers recurse between their begin and end calls, and key comes right before its
    // member's value. Commas and indentation are left to the writer. The order of keys matches the
    // dump because ordered_json keeps insertion order instead of sorting.
    switch (value.type()) {
        case json::value_t::object:
            out.begin_object();
            for (const auto& [key, member] : value.items()) {
                out.key(key);
                replay(member, out);
            }
            out.end_object();
            break;
        case json::value_t::array:
            out.begin_array();
            for (const auto& element : value) replay(element, out);
            out.end_array();
            break;
        case json::value_t::string:
            out.text(value.get_ref<const std::string&>());
            break;
        case json::value_t::boolean:
            out.boolean(value.get<bool>());
            break;
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            // Unsigned values pass through long long too, so a document for this test must stay
            // within that range.
            out.integer(value.get<long long>());
            break;
        case json::value_t::number_float:
            out.number(value.get<double>());
            break;
        default:
            out.null();
            break;
    }
}

TEST(JsonTextTest, WritesTheBytesOfNlohmannsPrettyDump) {
    // The library keeps NaN and the infinities as floats but dumps them as null, so out.number has
    // to write null for them. The last three entries are integers, where 0 must appear without the
    // ".0" that the float 0.0 gets.
    const double inf = std::numeric_limits<double>::infinity();
    const json numbers = json::array({0.0,          -0.0,
                                      1.0,          -2.5,
                                      0.1,          1e-5,
                                      1.5e-7,       123456789012345.0,
                                      1e15,         1e16,
                                      1e21,         1.0 / 3,
                                      5e-324,       std::numeric_limits<double>::max(),
                                      std::nan(""), inf,
                                      -inf,         0,
                                      -17,          2147483647});
    // The length 8 is needed because a plain C string would end at the NUL. The e after \x9f is
    // written as \x65 since a literal e would be read as one more hex digit of the escape.
    const json texts = json::array({"", "plain", "a \"quoted\" word", "back\\slash", "tab\there",
                                    "line\nend\r", std::string("nul\0byte", 8), "\x01\x1f\x7f",
                                    "Gr\xc3\xbc\xc3\x9f\x65 \xe2\x82\xac"});
    const std::vector<json> documents = {
        json::object(),
        json::array(),
        numbers,
        texts,
        {{"status", "ok"}, {"messages", json::array()}, {"empty", false}, {"product", nullptr}},
        {{"sessions",
          json::array({{{"session", "1"}, {"interval", json::array({1.25, nullptr})}},
                       {{"nested", json::array({json::array(), json::object(),
                                                json::array({json::array({true})})})}}})},
         {"tail", json::object({{"a", json::object()}})}},
    };
    for (const json& document : documents) {
        JsonText out;
        replay(document, out);
        EXPECT_EQ(out.str(), document.dump(2)) << document.dump();
    }
}

// A part written on its own at the depth where it goes gives the same document.
TEST(JsonTextTest, PartsWrittenApartFitIntoTheDocument) {
    const json rows = json::array({json::array({1.0, 0.5}), json::array(), json::array({2.0})});
    const json document = {{"ratios", rows}, {"after", 1}};
    JsonText out;
    out.begin_object();
    out.key("ratios");
    out.begin_array();
    for (const json& row : rows) {
        // Depth 2 is one level for the object and one for the ratios array, so the part's lines
        // are indented as if written in place. The empty row checks a part that has no inner
        // lines.
        JsonText part(2);
        replay(row, part);
        out.raw(part.str());
    }
    out.end_array();
    out.key("after");
    out.integer(1);
    out.end_object();
    EXPECT_EQ(out.str(), document.dump(2));
}

}  // namespace
}  // namespace velmora
