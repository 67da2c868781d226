/*
 * Repairs the encoding first through as_utf8, then scans the result once, byte by byte, putting
 * U+FFFD in place of what XML 1.0 cannot hold. The count of replacements goes into one
 * process-wide atomic that threads share.
 */
#include "engine/xml_text.h"

#include <atomic>

#include "engine/text_util.h"

namespace velmora {
namespace {

std::atomic<std::size_t> replacements{0};

}  // namespace

std::string xml_text(std::string_view text) {
    const std::string utf8 = as_utf8(text);
    std::string result;
    result.reserve(utf8.size());
    std::size_t replaced = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
            result += kReplacementCharacter;
            ++replaced;
            continue;
        }
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF; the text is well-formed UTF-8 here.
        if (byte == 0xEF && i + 2 < utf8.size() &&
            static_cast<unsigned char>(utf8[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(utf8[i + 2]) & 0xFE) == 0xBE) {
            result += kReplacementCharacter;
            ++replaced;
            // With the loop's own ++i this passes all three bytes, so EF BF BE gives one
            // replacement and not three.
            i += 2;
            continue;
        }
        result += utf8[i];
    }
    if (replaced > 0) replacements += replaced;
    return result;
}

std::size_t xml_replacements() {
    return replacements.load();
}

}  // namespace velmora
