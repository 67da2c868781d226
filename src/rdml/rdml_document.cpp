#include "rdml/rdml_document.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>

#include "engine/number_text.h"
#include "engine/xml_text.h"
#include "rdml/rdml_error.h"
#include "rdml/rdml_scan.h"

namespace velmora {
namespace {

std::string_view prefix_of(std::string_view qualified_name) {
    const size_t colon = qualified_name.find(':');
    return colon == std::string_view::npos ? std::string_view() : qualified_name.substr(0, colon);
}

// True when an attribute name starts with "xmlns", i.e. declares a namespace.
bool is_namespace_declaration(const char* name) {
    return name[0] == 'x' && name[1] == 'm' && name[2] == 'l' && name[3] == 'n' && name[4] == 's';
}

// The namespace URI bound to `prefix` (empty: the default namespace) in the scope of an
// element: the nearest declaration on it or its ancestors; empty when none is declared.
std::string_view resolve(pugi::xml_node scope, std::string_view prefix) {
    for (; scope.type() == pugi::node_element; scope = scope.parent()) {
        for (pugi::xml_attribute attribute = scope.first_attribute(); attribute;
             attribute = attribute.next_attribute()) {
            const char* raw = attribute.name();
            if (!is_namespace_declaration(raw)) continue;
            const std::string_view name = raw;
            if ((prefix.empty() && name.size() == 5) ||
                (!prefix.empty() && name.size() == prefix.size() + 6 && name[5] == ':' &&
                 name.substr(6) == prefix)) {
                return attribute.value();
            }
        }
    }
    return {};
}

bool declares_namespace(pugi::xml_node node) {
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute;
         attribute = attribute.next_attribute()) {
        if (is_namespace_declaration(attribute.name())) return true;
    }
    return false;
}

bool accepted_namespace(std::string_view uri) {
    return uri.empty() || uri == rdml_namespace;
}

constexpr size_t no_match = std::string_view::npos;

// When the local part of the qualified name (after its first colon, if any) is `name`,
// the length of the prefix (0: none); otherwise no_match. One pass without library
// calls, since every element a search passes goes through it.
size_t matched_prefix_length(const char* qualified, std::string_view name) {
    size_t i = 0;
    while (i < name.size() && qualified[i] == name[i] && qualified[i] != ':') ++i;
    if (i == name.size() && qualified[i] == '\0') return 0;
    // The characters before i hold no colon, so the first colon, if any, lies further on.
    const char* colon = qualified + i;
    while (*colon != '\0' && *colon != ':') ++colon;
    if (*colon != ':') return no_match;
    const char* local = colon + 1;
    for (size_t k = 0; k < name.size(); ++k) {
        if (local[k] != name[k]) return no_match;
    }
    if (local[name.size()] != '\0') return no_match;
    return static_cast<size_t>(colon - qualified);
}

// Picks the children of one parent that are RDML elements of one name, starting from a
// binding known in the parent's scope.
class ChildMatcher {
  public:
    ChildMatcher(pugi::xml_node parent, std::string_view name, RdmlBinding binding)
        : parent_(parent), name_(name), binding_(binding) {}

    bool operator()(pugi::xml_node candidate) {
        if (candidate.type() != pugi::node_element) return false;
        const char* qualified = candidate.name();
        const size_t prefix_length = matched_prefix_length(qualified, name_);
        if (prefix_length == no_match) return false;
        const std::string_view prefix(qualified, prefix_length);
        declares_ = declares_namespace(candidate);
        if (declares_) return accepted_namespace(resolve(candidate, prefix));
        if (!binding_.known || prefix != binding_.prefix) {
            binding_ = {true, prefix, resolve(parent_, prefix)};
        }
        return accepted_namespace(binding_.uri);
    }

    // Whether the child last matched declares a namespace of its own.
    bool declares() const { return declares_; }
    // The binding that holds in the scope of the child last matched.
    RdmlBinding binding_for_match() const { return declares_ ? RdmlBinding{} : binding_; }
    // The binding that holds in the parent's scope.
    RdmlBinding binding() const { return binding_; }

  private:
    pugi::xml_node parent_;
    std::string_view name_;
    RdmlBinding binding_;
    bool declares_ = false;
};

bool is_rdml_element(pugi::xml_node node, std::string_view name) {
    if (node.type() != pugi::node_element) return false;
    const size_t prefix_length = matched_prefix_length(node.name(), name);
    return prefix_length != no_match &&
           accepted_namespace(resolve(node, std::string_view(node.name(), prefix_length)));
}

// The text of an element. A parse keeps the first text part of an element, when it
// comes before any child, in the element itself (parse_embed_pcdata), so the text is that
// part and then the text children in order; usually it is the one part, as it stands in
// the tree. Several parts are joined into `storage`.
std::string_view text_of(pugi::xml_node node, std::string& storage) {
    const char* embedded = node.value();  // "" for a node without one
    const pugi::xml_node first = node.first_child();
    if (!first) return embedded;
    const pugi::xml_node_type first_type = first.type();
    const bool first_is_text = first_type == pugi::node_pcdata || first_type == pugi::node_cdata;
    if (*embedded == '\0' && first_is_text && !first.next_sibling()) return first.value();
    storage = embedded;
    for (pugi::xml_node part = first; part; part = part.next_sibling()) {
        if (part.type() == pugi::node_pcdata || part.type() == pugi::node_cdata) {
            storage += part.value();
        }
    }
    return storage;
}

// The parse options: pugixml's defaults (CDATA, entities, end-of-line and attribute
// whitespace as XML prescribes) with the text of an element kept in the element, which
// saves a node per value.
constexpr unsigned parse_options = pugi::parse_default | pugi::parse_embed_pcdata;

std::atomic<std::uint64_t> next_document_serial{1};

// 1-based line of a byte offset, for parse messages.
size_t line_of(std::string_view text, ptrdiff_t offset) {
    size_t line = 1;
    const size_t end = std::min(text.size(), static_cast<size_t>(std::max<ptrdiff_t>(offset, 0)));
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') ++line;
    }
    return line;
}

}  // namespace

std::string RdmlElement::qualified(std::string_view name) const {
    const std::string_view prefix = prefix_of(node_.name());
    std::string result;
    if (!prefix.empty()) {
        result.append(prefix);
        result += ':';
    }
    result.append(name);
    return result;
}

RdmlElement RdmlElement::find_child(std::string_view name) const {
    ChildMatcher matches(node_, name, binding_);
    for (pugi::xml_node candidate = node_.first_child(); candidate;
         candidate = candidate.next_sibling()) {
        if (matches(candidate)) return RdmlElement(candidate, matches.binding_for_match());
    }
    return RdmlElement();
}

RdmlElement RdmlElement::find_last_child(std::string_view name) const {
    ChildMatcher matches(node_, name, binding_);
    for (pugi::xml_node candidate = node_.last_child(); candidate;
         candidate = candidate.previous_sibling()) {
        if (matches(candidate)) return RdmlElement(candidate, matches.binding_for_match());
    }
    return RdmlElement();
}

RdmlElement RdmlElement::child(std::string_view name) {
    RdmlElement found = find_child(name);
    return found.exists() ? found : add(name);
}

RdmlList RdmlElement::items(std::string_view name) const {
    std::vector<pugi::xml_node> found;
    bool any_declares = false;
    ChildMatcher matches(node_, name, binding_);
    for (pugi::xml_node candidate = node_.first_child(); candidate;
         candidate = candidate.next_sibling()) {
        if (matches(candidate)) {
            found.push_back(candidate);
            any_declares = any_declares || matches.declares();
        }
    }
    return RdmlList(*this, std::string(name), std::move(found), matches.binding(), any_declares);
}

RdmlElement RdmlElement::add(std::string_view name) {
    if (!node_)
        throw RdmlError("Cannot add element " + std::string(name) + " to a missing element");
    return RdmlElement(node_.append_child(qualified(name).c_str()), binding_);
}

RdmlElement RdmlElement::add_text(std::string_view name, std::string_view value) {
    RdmlElement element = add(name);
    element.node_.append_child(pugi::node_pcdata).set_value(xml_text(value).c_str());
    return element;
}

std::string RdmlElement::text() const {
    std::string storage;
    return std::string(text_of(node_, storage));
}

void RdmlElement::set_text(std::string_view name, std::string_view value) {
    RdmlElement element = child(name);
    pugi::xml_node node = element.node_;
    while (node.first_child()) node.remove_child(node.first_child());
    // A text the parse kept in the element itself goes too.
    if (*node.value() != '\0') node.text().set("");
    node.append_child(pugi::node_pcdata).set_value(xml_text(value).c_str());
}

std::string RdmlElement::attribute(std::string_view name) const {
    for (pugi::xml_attribute attribute = node_.first_attribute(); attribute;
         attribute = attribute.next_attribute()) {
        if (attribute.name() == name) return attribute.value();
    }
    return {};
}

void RdmlElement::set_attribute(std::string_view name, std::string_view value) {
    if (!node_)
        throw RdmlError("Cannot set attribute " + std::string(name) + " of a missing element");
    const std::string key(name);
    pugi::xml_attribute attribute = node_.attribute(key.c_str());
    if (!attribute) attribute = node_.append_attribute(key.c_str());
    attribute.set_value(xml_text(value).c_str());
}

int RdmlElement::int_value() const {
    std::string storage;
    return text_to_int(text_of(node_, storage));
}

double RdmlElement::float_value(char separator) const {
    std::string storage;
    const std::string_view content = text_of(node_, storage);
    double value = 0.0;
    {
        const ScopedDecimalSeparator scoped(separator);
        value = text_to_float(content);
    }
    if (!std::isfinite(value)) {
        throw ConversionError("'" + std::string(content) + "' is not a valid floating point value");
    }
    return value;
}

void RdmlElement::set_int(std::string_view name, int value) {
    set_text(name, std::to_string(value));
}

void RdmlElement::set_float(std::string_view name, double value) {
    set_text(name, float_to_text(value, '.'));
}

RdmlElement RdmlList::item(size_t position) const {
    if (position >= items_.size()) {
        throw RdmlError("There is no element " + name_ + " number " + std::to_string(position + 1) +
                        " (the file has " + std::to_string(items_.size()) + ")");
    }
    const pugi::xml_node item = items_[position];
    return RdmlElement(item, any_declares_ && declares_namespace(item) ? RdmlBinding{} : binding_);
}

namespace {

// Prefetches the cache lines from `before` bytes ahead of `address` to `after` bytes
// past it. pugixml lays out the nodes and the texts of a parsed document in document
// order, so the memory around an item's start holds its first descendants and the end
// of the item before it. The addresses are computed as integers: they may lie outside
// any object, and a prefetch of such an address is harmless.
void prefetch_around(const void* address, size_t before, size_t after) {
    const auto start = reinterpret_cast<std::uintptr_t>(address);
    constexpr size_t line = 64;
    for (size_t offset = line; offset <= before; offset += line) {
        __builtin_prefetch(reinterpret_cast<const void*>(start - offset));
    }
    for (size_t offset = 0; offset < after; offset += line) {
        __builtin_prefetch(reinterpret_cast<const void*>(start + offset));
    }
}

}  // namespace

void RdmlList::prefetch_nodes(size_t position) const {
    if (position < items_.size()) prefetch_around(items_[position].internal_object(), 256, 640);
}

void RdmlList::prefetch_text(size_t position) const {
    if (position < items_.size()) prefetch_around(items_[position].name(), 128, 256);
}

RdmlElement RdmlList::add() {
    RdmlElement element = parent_.add(name_);
    items_.push_back(element.node());
    return element;
}

RdmlDocument::RdmlDocument()
    : document_(std::make_unique<pugi::xml_document>()), serial_(next_document_serial++) {}

RdmlDocument RdmlDocument::create(std::string_view version) {
    RdmlDocument document;
    document.root_ = document.document_->append_child("rdml");
    RdmlElement root(document.root_);
    root.set_attribute("xmlns", rdml_namespace);
    root.set_attribute("version", version);
    return document;
}

void RdmlDocument::take_root(const pugi::xml_parse_result& result, std::string_view text) {
    if (!result) {
        throw RdmlError(std::string("The file is no well-formed XML: ") + result.description() +
                        " (line " + std::to_string(line_of(text, result.offset)) + ")");
    }
    const pugi::xml_node root = document_->document_element();
    if (!is_rdml_element(root, "rdml")) {
        throw RdmlError("The root element is not rdml of the RDML namespace");
    }
    root_ = root;
}

RdmlDocument RdmlDocument::parse(std::string_view text) {
    RdmlDocument document;
    document.take_root(document.document_->load_buffer(text.data(), text.size(), parse_options),
                       text);
    return document;
}

RdmlDocument RdmlDocument::parse_owned(std::string text) {
    RdmlDocument document;
    document.text_ = std::make_unique<std::string>(std::move(text));
    std::string& owned = *document.text_;
    document.take_root(
        document.document_->load_buffer_inplace(owned.data(), owned.size(), parse_options), owned);
    return document;
}

RdmlDocument RdmlDocument::load(const std::string& path) {
    return parse_owned(read_text_file(path));
}

std::string RdmlDocument::to_text() const {
    std::ostringstream out;
    out << "<?xml version=\"1.0\"?>\n";
    document_->save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    out << '\n';
    return out.str();
}

void RdmlDocument::save(const std::string& path) const {
    // Written straight to the file: a large document is not copied into a text first.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw RdmlError("Cannot write the XML document '" + path + "'");
    pugi::xml_writer_file writer(file);
    static constexpr char declaration[] = "<?xml version=\"1.0\"?>\n";
    writer.write(declaration, sizeof declaration - 1);
    document_->save(writer, "", pugi::format_raw | pugi::format_no_declaration,
                    pugi::encoding_utf8);
    writer.write("\n", 1);
    const bool failed = std::ferror(file) != 0;
    if (std::fclose(file) != 0 || failed)
        throw RdmlError("Cannot write the XML document '" + path + "'");
}

}  // namespace velmora
