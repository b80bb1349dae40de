// A reader of small XML documents into a tree of elements: what the host
// needs to read the filters' UI documents, on every platform it builds for.
// It takes elements, attributes (either quote), character data, the
// predefined and numeric character references, comments, CDATA sections,
// processing instructions and the XML declaration; it refuses what is not
// well formed (and document type declarations) with the byte at fault, and
// elements nested deeper than kMaxXmlDepth.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ipm::host {

constexpr int kMaxXmlDepth = 64;

struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;  // in document order
  std::string text;  // the character data directly inside, concatenated
  std::vector<XmlElement> children;

  // The value of attribute `attribute`, or "" when it has none.
  const std::string& Attribute(const std::string& attribute) const;
  bool HasAttribute(const std::string& attribute) const;
  // The first child element named `child`, or null.
  const XmlElement* Child(const std::string& child) const;
  // Every child element named `child`, in order.
  std::vector<const XmlElement*> Children(const std::string& child) const;
};

// The root element of `document`; false with "what, at byte N" in *error.
bool ReadXml(const std::string& document, XmlElement* root, std::string* error);

}  // namespace ipm::host
