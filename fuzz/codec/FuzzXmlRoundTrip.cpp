// The XML text layer both ways: bytes parsed in their declared encoding, written in packet layout, parsed
// again. The second tree must be the first: the same elements in the same order with the same attributes,
// and the same text in elements that hold no elements. The layout's own line breaks and TABs are not
// content, so text beside child elements is not compared, and text of blanks only is no text (the reader
// drops it). Without such text the written form is a fixed point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "codec/XmlText.h"

namespace {

bool IsText(const pugi::xml_node& node) {
  return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

bool HasElements(const pugi::xml_node& node) {
  for (const auto& child : node.children())
    if (child.type() == pugi::node_element) return true;
  return false;
}

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The text of an element without element children, all its text and CDATA parts in order.
std::string LeafText(const pugi::xml_node& node) {
  std::string text;
  for (const auto& child : node.children())
    if (IsText(child)) text += child.value();
  return IsBlank(text) ? std::string() : text;
}

// Whether the tree holds text the layout cannot keep as it is: text beside elements, or blanks only.
bool HasLayoutSensitiveText(const pugi::xml_node& node) {
  const bool elements = HasElements(node);
  for (const auto& child : node.children()) {
    if (IsText(child) && (elements || IsBlank(child.value()))) return true;
    if (child.type() == pugi::node_element && HasLayoutSensitiveText(child)) return true;
  }
  return false;
}

bool SameTree(const pugi::xml_node& a, const pugi::xml_node& b, std::size_t depth) {
  if (depth > qel::XmlMaxDepth + 1) return false;
  if (std::string_view(a.name()) != b.name()) return false;
  auto ai = a.attributes_begin();
  auto bi = b.attributes_begin();
  for (; ai != a.attributes_end() && bi != b.attributes_end(); ++ai, ++bi)
    if (std::string_view(ai->name()) != bi->name() || std::string_view(ai->value()) != bi->value())
      return false;
  if (ai != a.attributes_end() || bi != b.attributes_end()) return false;
  const bool elements = HasElements(a);
  if (elements != HasElements(b)) return false;
  if (!elements) return LeafText(a) == LeafText(b);
  pugi::xml_node ac = a.first_child();
  pugi::xml_node bc = b.first_child();
  for (;;) {
    while (ac && ac.type() != pugi::node_element) ac = ac.next_sibling();
    while (bc && bc.type() != pugi::node_element) bc = bc.next_sibling();
    if (!ac || !bc) return !ac && !bc;
    if (!SameTree(ac, bc, depth + 1)) return false;
    ac = ac.next_sibling();
    bc = bc.next_sibling();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  pugi::xml_document first;
  try {
    qel::ParseXmlPacket(bytes, first);
  } catch (const qel::EXmlError&) {
    return 0;
  }
  const pugi::xml_node root = first.document_element();
  const std::string written = qel::WriteXmlPacket(root);
  pugi::xml_document second;
  qel::ParseXmlPacket(written, second);  // must not throw: the writer's own output
  if (!SameTree(root, second.document_element(), 0)) std::abort();
  if (!HasLayoutSensitiveText(root) && qel::WriteXmlPacket(second.document_element()) != written)
    std::abort();
  return 0;
}
