#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The namespace of RDML 1.1 and 1.2 documents.
inline constexpr const char* rdml_namespace = "http://www.rdml.org";

class RdmlList;

// A namespace binding known to hold in the scope of an element: `prefix` (empty: the
// default namespace) stands for `uri`. Children that declare no namespace inherit it, so
// walking down the tree resolves each prefix once. The views point into the tree.
struct RdmlBinding {
    bool known = false;
    std::string_view prefix;
    std::string_view uri;
};

// One element of an RDML document. pugixml is not namespace-aware, so names are matched
// by hand: an element counts when its local name matches and its namespace, resolved
// from the xmlns declarations in scope, is the RDML namespace (as default namespace or
// through a prefix) or none at all; elements of other namespaces are passed over.
// A default-constructed element stands for a missing one: its text is empty.
class RdmlElement {
  public:
    RdmlElement() = default;
    explicit RdmlElement(pugi::xml_node node, RdmlBinding binding = {})
        : node_(node), binding_(binding) {}

    bool exists() const { return static_cast<bool>(node_); }
    pugi::xml_node node() const { return node_; }

    // The first child of that name; created empty as the last child when missing.
    RdmlElement child(std::string_view name);
    // The first child of that name, or a missing element; nothing is created.
    RdmlElement find_child(std::string_view name) const;
    // The last child of that name, searched from the end, or a missing element. For an
    // element that may stand once and after long lists (quantFluor after the curve
    // points): the search does not walk the lists.
    RdmlElement find_last_child(std::string_view name) const;
    // All children of that name, in document order.
    RdmlList items(std::string_view name) const;
    // Appends a new empty child of that name.
    RdmlElement add(std::string_view name);
    // Appends a new child of that name holding `value`: for writing a fresh element,
    // where no earlier child of that name can stand.
    RdmlElement add_text(std::string_view name, std::string_view value);

    // The element's text unchanged; empty when missing.
    std::string text() const;
    // The text of the first child of that name; empty when missing.
    std::string child_text(std::string_view name) const { return find_child(name).text(); }
    // Sets the child's text, creating the child as the last child when missing.
    void set_text(std::string_view name, std::string_view value);
    // The attribute's text unchanged; empty when missing.
    std::string attribute(std::string_view name) const;
    // Sets the attribute; a new attribute goes after the existing ones.
    void set_attribute(std::string_view name, std::string_view value);

    // The text as a decimal integer; throws ConversionError when empty, missing or no
    // integer.
    int int_value() const;
    // The text as a number written with `separator`, in double precision, so that a
    // value shows again with the file's own digits; throws ConversionError when empty,
    // missing, no number or not finite.
    double float_value(char separator) const;
    // Writes the integer as plain decimal digits.
    void set_int(std::string_view name, int value);
    // Writes the double with up to 15 significant digits and ".".
    void set_float(std::string_view name, double value);

  private:
    // The child name with this element's prefix, so that it lands in the same namespace.
    std::string qualified(std::string_view name) const;

    pugi::xml_node node_;
    RdmlBinding binding_;
};

// The items of a repeating element, taken by position (first item = position 0).
class RdmlList {
  public:
    // `any_declares`: some item declares a namespace of its own.
    RdmlList(RdmlElement parent, std::string name, std::vector<pugi::xml_node> items,
             RdmlBinding binding, bool any_declares)
        : parent_(parent),
          name_(std::move(name)),
          items_(std::move(items)),
          binding_(binding),
          any_declares_(any_declares) {}

    size_t count() const { return items_.size(); }
    // The item at `position`; throws RdmlError beyond the count.
    RdmlElement item(size_t position) const;
    // Appends a new empty item as the last child of the parent.
    RdmlElement add();

    // Hints for reading items one after the other through a large tree, where each item
    // costs a few cache misses: prefetch_nodes asks the processor to load the memory of
    // an item's nodes (and of the end of the item before it), prefetch_text that of the
    // texts they name, which needs its nodes loaded. Positions beyond the count are
    // passed over; the results do not change.
    void prefetch_nodes(size_t position) const;
    void prefetch_text(size_t position) const;

  private:
    RdmlElement parent_;
    std::string name_;
    std::vector<pugi::xml_node> items_;
    RdmlBinding binding_;  // holds in the parent's scope
    bool any_declares_;    // when false, no item needs its attributes looked at
};

// An RDML document in memory. External entities are never expanded (pugixml has no
// such feature), so a document cannot make us read other files.
class RdmlDocument {
  public:
    // A new document: root "rdml" with the RDML namespace as default namespace, then the
    // attribute "version".
    static RdmlDocument create(std::string_view version);
    // Parses a document; throws RdmlError naming the fault and its line when the XML is
    // malformed or the root element is not "rdml".
    static RdmlDocument parse(std::string_view text);
    // The same on a text the document takes over and parses in place, so a large
    // document is held once, not twice.
    static RdmlDocument parse_owned(std::string text);
    static RdmlDocument load(const std::string& path);

    RdmlDocument(RdmlDocument&&) noexcept = default;
    RdmlDocument& operator=(RdmlDocument&&) noexcept = default;

    RdmlElement root() const { return RdmlElement(root_); }
    // A number no other document of this process has had; a moved document keeps it.
    // It tells whether something found earlier still belongs to this document.
    std::uint64_t serial() const { return serial_; }
    // The XML declaration (version 1.0, no encoding) on the first line and the element
    // tree without indentation on the second.
    std::string to_text() const;
    // Writes to_text() to the file; throws RdmlError on failure.
    void save(const std::string& path) const;

  private:
    RdmlDocument();

    // Checks the parse result and finds the root element; `text` is the parsed text.
    void take_root(const pugi::xml_parse_result& result, std::string_view text);

    std::unique_ptr<pugi::xml_document> document_;
    // The text an in-place parse keeps its names and values in (parse_owned).
    std::unique_ptr<std::string> text_;
    pugi::xml_node root_;
    std::uint64_t serial_;
};

}  // namespace velmora
