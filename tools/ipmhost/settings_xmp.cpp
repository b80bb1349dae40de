/*
 * Reads an XMP packet into a tree of XmlNode with GLib's markup parser, then either collects a
 * settings record from it or puts a new record in place of the old one and writes the tree out
 * again. The walks that look for names carry a Scope, which resolves prefixes to namespaces, so a
 * packet may use prefixes of its own choice. Each walk enters an element before asking about its
 * names and leaves it afterwards, in strict pairs. A packet that cannot be parsed, or that has no
 * RDF element, comes back from XmpWithSettings unchanged, with the reason in `problem`.
 */
#include "settings_xmp.h"

#include <glib.h>

#include <utility>
#include <vector>

namespace ipmhost {
namespace {

constexpr const char* kRdfNamespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr int kMaxDepth = 64;

// A packet with nothing in it yet, for an input without XMP.
constexpr const char* kEmptyPacket =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    " </rdf:RDF>\n"
    "</x:xmpmeta>\n"
    "<?xpacket end=\"w\"?>";

// A node owns its children by value, so moving or copying one takes its whole subtree along.
// Elements use name, attributes and children; the other two kinds use only text.
struct XmlNode {
  enum Kind { kElement, kText, kMarkup } kind = kElement;
  std::string name;  // an element's qualified name
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<XmlNode> children;
  std::string text;  // character data, or markup kept as it is (comments, instructions, CDATA)
};

// ----------------------------------------------------------- reading

struct TreeBuilder {
  XmlNode document;
  // The path from the document to the innermost open element. Children are added only to the last
  // entry, so a growing vector moves closed siblings and never a node on this path. The first
  // entry points into this very object, so a builder must not be copied or moved while parsing.
  std::vector<XmlNode*> open{&document};
};

void StartElement(GMarkupParseContext*, const gchar* name, const gchar** names, const gchar** values, gpointer data,
                  GError** error) {
  auto* builder = static_cast<TreeBuilder*>(data);
  // The tree is walked by recursion, so this also bounds the stack. The document node counts as
  // one entry: 64 nested elements pass, the 65th is refused.
  if (builder->open.size() > kMaxDepth) {
    g_set_error_literal(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT, "nested too deeply");
    return;
  }
  XmlNode element;
  element.name = name;
  // GLib passes names and values as parallel arrays ended by a null pointer, with entities already
  // resolved.
  for (int i = 0; names[i] != nullptr; ++i) element.attributes.emplace_back(names[i], values[i]);
  std::vector<XmlNode>& siblings = builder->open.back()->children;
  siblings.push_back(std::move(element));
  builder->open.push_back(&siblings.back());
}

void EndElement(GMarkupParseContext*, const gchar*, gpointer data, GError**) {
  static_cast<TreeBuilder*>(data)->open.pop_back();
}

void AddLeaf(gpointer data, XmlNode::Kind kind, const gchar* text, gsize length) {
  auto* builder = static_cast<TreeBuilder*>(data);
  XmlNode leaf;
  leaf.kind = kind;
  // GLib's text need not end in a zero byte, so the length is what counts.
  leaf.text.assign(text, length);
  builder->open.back()->children.push_back(std::move(leaf));
}

void Text(GMarkupParseContext*, const gchar* text, gsize length, gpointer data, GError**) {
  AddLeaf(data, XmlNode::kText, text, length);
}

void Passthrough(GMarkupParseContext*, const gchar* text, gsize length, gpointer data, GError**) {
  AddLeaf(data, XmlNode::kMarkup, text, length);
}

// The packet as a tree under a nameless document node; false when it is not
// well-formed.
bool ReadTree(std::string packet, XmlNode* document) {
  // Some writers end the packet with a zero byte.
  while (!packet.empty() && packet.back() == '\0') packet.pop_back();
  static const GMarkupParser kParser = {StartElement, EndElement, Text, Passthrough, nullptr};
  TreeBuilder builder;
  // With no flags set, GLib hands CDATA sections to Passthrough instead of Text, so they are
  // written back verbatim and TextOf does not see them.
  GMarkupParseContext* context =
      g_markup_parse_context_new(&kParser, static_cast<GMarkupParseFlags>(0), &builder, nullptr);
  // Parsing alone accepts a packet that breaks off in the middle; end_parse is what reports
  // elements left open.
  const bool ok = g_markup_parse_context_parse(context, packet.data(), gssize(packet.size()), nullptr) &&
                  g_markup_parse_context_end_parse(context, nullptr);
  g_markup_parse_context_free(context);
  *document = std::move(builder.document);
  // After a failure the document holds whatever was read before the error; both callers return
  // without looking at it.
  return ok;
}

// Which namespace each prefix stands for, where a walk of the tree is.
class Scope {
 public:
  void Enter(const XmlNode& element) {
    // The mark is the number of bindings before this element's own, so Leave drops exactly what
    // the element declared.
    marks_.push_back(bindings_.size());
    for (const auto& attribute : element.attributes) {
      if (attribute.first == "xmlns") bindings_.emplace_back("", attribute.second);
      if (attribute.first.compare(0, 6, "xmlns:") == 0) bindings_.emplace_back(attribute.first.substr(6), attribute.second);
    }
  }
  void Leave() {
    bindings_.resize(marks_.back());
    marks_.pop_back();
  }
  // The namespace of a qualified name ("rdf:li"); an attribute without a
  // prefix has none.
  std::string NamespaceOf(const std::string& qualified, bool attribute) const {
    const std::size_t colon = qualified.find(':');
    if (colon == std::string::npos && attribute) return {};
    const std::string prefix = colon == std::string::npos ? std::string() : qualified.substr(0, colon);
    // The newest binding comes first, so an inner declaration hides an outer one of the same
    // prefix. A prefix bound nowhere gives an empty namespace.
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
      if (it->first == prefix) return it->second;
    }
    return {};
  }
  // Names match by namespace and local part: "r:li" is an RDF "li" when r is bound to the RDF
  // namespace.
  bool Is(const std::string& qualified, const char* space, const char* local, bool attribute = false) const {
    return LocalName(qualified) == local && NamespaceOf(qualified, attribute) == space;
  }
  static std::string LocalName(const std::string& qualified) {
    const std::size_t colon = qualified.find(':');
    return colon == std::string::npos ? qualified : qualified.substr(colon + 1);
  }

 private:
  std::vector<std::pair<std::string, std::string>> bindings_;
  std::vector<std::size_t> marks_;
};

bool IsNamespaceDeclaration(const std::string& name) { return name == "xmlns" || name.compare(0, 6, "xmlns:") == 0; }

std::string TextOf(const XmlNode& element) {
  std::string text;
  // A comment inside an element splits its text into several nodes, so the pieces are joined
  // before the blanks at both ends are trimmed.
  for (const XmlNode& child : element.children) {
    if (child.kind == XmlNode::kText) text += child.text;
  }
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

void CollectItems(const XmlNode& element, Scope& scope, std::vector<NamedValue>* values) {
  for (const XmlNode& child : element.children) {
    if (child.kind != XmlNode::kElement) continue;
    scope.Enter(child);
    if (scope.Is(child.name, kRdfNamespace, "li")) {
      const std::string item = TextOf(child);
      // The first "=" splits the item, so "a=b=c" gives the name "a" and the value "b=c"; an item
      // without one becomes a name with an empty value.
      const std::size_t equals = item.find('=');
      values->push_back(equals == std::string::npos ? NamedValue{item, ""}
                                                    : NamedValue{item.substr(0, equals), item.substr(equals + 1)});
    } else {
      // Containers such as rdf:Seq are passed through, so items are found at whatever depth they
      // stand, in document order.
      CollectItems(child, scope, values);
    }
    scope.Leave();
  }
}

void CollectSettings(const XmlNode& element, Scope& scope, SettingsRecord* record) {
  for (const XmlNode& child : element.children) {
    if (child.kind != XmlNode::kElement) continue;
    scope.Enter(child);
    // Filter and Identifier are accepted as attributes as well as child elements, two ways RDF can
    // write a simple property. When one occurs more than once, the last one read wins.
    for (const auto& attribute : child.attributes) {
      if (scope.Is(attribute.first, kSettingsNamespace, "Filter", true)) record->filterName = attribute.second;
      if (scope.Is(attribute.first, kSettingsNamespace, "Identifier", true)) record->identifier = attribute.second;
    }
    if (scope.Is(child.name, kSettingsNamespace, "Filter")) {
      record->filterName = TextOf(child);
    } else if (scope.Is(child.name, kSettingsNamespace, "Identifier")) {
      record->identifier = TextOf(child);
    } else if (scope.Is(child.name, kSettingsNamespace, "Settings")) {
      // A second Settings element replaces the values of the first instead of adding to them.
      record->values.clear();
      CollectItems(child, scope, &record->values);
    } else {
      CollectSettings(child, scope, record);
    }
    scope.Leave();
  }
}

// ----------------------------------------------------------- writing

std::string Escaped(const std::string& text) {
  // Quotes are escaped as well, so the result fits both text and attribute values. The string is
  // GLib's allocation and must go back through g_free.
  gchar* escaped = g_markup_escape_text(text.data(), gssize(text.size()));
  std::string result = escaped;
  g_free(escaped);
  return result;
}

// Text and attributes are escaped again because the parser resolved their entities; markup goes
// out untouched, or a comment would turn into visible text. An element without children is written
// in the short form, even if it was read as a start and an end tag.
void Write(const XmlNode& node, std::string* out) {
  if (node.kind == XmlNode::kText) {
    *out += Escaped(node.text);
    return;
  }
  if (node.kind == XmlNode::kMarkup) {
    *out += node.text;
    return;
  }
  *out += "<" + node.name;
  for (const auto& attribute : node.attributes) *out += " " + attribute.first + "=\"" + Escaped(attribute.second) + "\"";
  if (node.children.empty()) {
    *out += "/>";
    return;
  }
  *out += ">";
  for (const XmlNode& child : node.children) Write(child, out);
  *out += "</" + node.name + ">";
}

XmlNode Element(const std::string& name, const std::string& text = {}) {
  XmlNode element;
  element.name = name;
  if (!text.empty()) element.children.push_back(XmlNode{XmlNode::kText, {}, {}, {}, text});
  return element;
}

XmlNode Blanks(const char* text) { return XmlNode{XmlNode::kText, {}, {}, {}, text}; }

// The record as an rdf:Description, its RDF names under `rdf` (the prefix
// the packet gives the RDF namespace), declared again when `declareRdf`.
XmlNode Description(const SettingsRecord& record, const std::string& rdf, bool declareRdf) {
  XmlNode description = Element(rdf + ":Description");
  description.attributes = {{rdf + ":about", ""}};
  // The declaration may follow rdf:about, which already uses the prefix: attribute order within a
  // tag has no meaning in XML.
  if (declareRdf) description.attributes.emplace_back("xmlns:" + rdf, kRdfNamespace);
  description.attributes.emplace_back("xmlns:ipmhost", kSettingsNamespace);
  XmlNode sequence = Element(rdf + ":Seq");
  for (const NamedValue& value : record.values) {
    sequence.children.push_back(Blanks("\n     "));
    sequence.children.push_back(Element(rdf + ":li", value.name + "=" + value.value));
  }
  sequence.children.push_back(Blanks("\n    "));
  XmlNode settings = Element("ipmhost:Settings");
  settings.children = {Blanks("\n    "), std::move(sequence), Blanks("\n   ")};
  description.children = {Blanks("\n   "), Element("ipmhost:Filter", record.filterName),
                          Blanks("\n   "), Element("ipmhost:Identifier", record.identifier),
                          Blanks("\n   "), std::move(settings), Blanks("\n  ")};
  return description;
}

bool IsBlankText(const XmlNode& node) {
  return node.kind == XmlNode::kText && node.text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Takes out what an earlier run recorded: our namespace's attributes and
// elements, and the descriptions left with nothing else.
void RemoveSettings(XmlNode& element, Scope& scope) {
  // Nodes that stay are moved to a new list that replaces the old one at the end, so nothing is
  // erased from the vector being walked.
  std::vector<XmlNode> kept;
  for (XmlNode& child : element.children) {
    if (child.kind != XmlNode::kElement) {
      kept.push_back(std::move(child));
      continue;
    }
    scope.Enter(child);
    const bool ours = scope.NamespaceOf(child.name, false) == kSettingsNamespace;
    bool emptied = false;
    if (!ours) {
      std::vector<std::pair<std::string, std::string>> attributes;
      bool hadOurs = false;
      for (auto& attribute : child.attributes) {
        // Namespace declarations stay, even one that binds our namespace; they do not count as
        // content when deciding below whether a description is empty.
        const bool mine = !IsNamespaceDeclaration(attribute.first) &&
                          scope.NamespaceOf(attribute.first, true) == kSettingsNamespace;
        hadOurs = hadOurs || mine;
        // Scope keeps its own copies of the bindings, so moving attributes away does not disturb
        // its lookups.
        if (!mine) attributes.push_back(std::move(attribute));
      }
      child.attributes = std::move(attributes);
      // The recursive call only takes children out, so a changed count means something was
      // removed.
      const std::size_t before = child.children.size();
      RemoveSettings(child, scope);
      bool onlyBlanks = true;
      for (const XmlNode& grandchild : child.children) onlyBlanks = onlyBlanks && IsBlankText(grandchild);
      bool onlyAbout = true;
      for (const auto& attribute : child.attributes) {
        onlyAbout = onlyAbout && (IsNamespaceDeclaration(attribute.first) ||
                                  scope.Is(attribute.first, kRdfNamespace, "about", true));
      }
      // A description goes only if something of ours was taken from it, so one that was already
      // empty in the input stays. One that also holds another property, such as a title, stays
      // with that property.
      emptied = (hadOurs || child.children.size() != before) && onlyBlanks && onlyAbout &&
                scope.Is(child.name, kRdfNamespace, "Description");
    }
    scope.Leave();
    // The blank text before a removed node goes with it. XmpWithSettings puts such a blank before
    // each description it adds, so repeated runs do not pile up empty lines.
    if (!ours && !emptied) {
      kept.push_back(std::move(child));
    } else if (!kept.empty() && IsBlankText(kept.back())) {
      kept.pop_back();  // the line it stood on
    }
  }
  element.children = std::move(kept);
}

// The packet's rdf:RDF element, or null.
XmlNode* FindRdf(XmlNode& element, Scope& scope, std::string* prefix) {
  // Depth first, so the first RDF element in document order is taken. The result points into the
  // tree and holds only until a vector above it changes.
  for (XmlNode& child : element.children) {
    if (child.kind != XmlNode::kElement) continue;
    scope.Enter(child);
    XmlNode* found = nullptr;
    if (scope.Is(child.name, kRdfNamespace, "RDF")) {
      const std::size_t colon = child.name.find(':');
      *prefix = colon == std::string::npos ? std::string() : child.name.substr(0, colon);
      found = &child;
    } else {
      found = FindRdf(child, scope, prefix);
    }
    // Left before returning, so the scope is balanced when the element is found, too.
    scope.Leave();
    if (found != nullptr) return found;
  }
  return nullptr;
}

}  // namespace

std::string XmpWithSettings(const std::string& input, const SettingsRecord& record, std::string* problem) {
  problem->clear();
  XmlNode document;
  if (!ReadTree(input.empty() ? std::string(kEmptyPacket) : input, &document)) {
    *problem = "its XMP is not well-formed, so it is kept as it is and the settings are not recorded in it";
    return input;
  }
  Scope scope;
  // This must come before FindRdf: it moves nodes into new vectors, which would leave an earlier
  // pointer to the RDF element dangling. The checks that fail later still return `input`, which
  // the tree does not share.
  RemoveSettings(document, scope);
  std::string prefix;
  XmlNode* rdf = FindRdf(document, scope, &prefix);
  if (rdf == nullptr) {
    *problem = "its XMP holds no rdf:RDF, so it is kept as it is and the settings are not recorded in it";
    return input;
  }
  // The RDF element's closing line stays last.
  std::vector<XmlNode>& children = rdf->children;
  // Copied before the pop below removes the original; an RDF element that does not end in blank
  // text gets a line break of its own.
  XmlNode closing = !children.empty() && IsBlankText(children.back()) ? children.back() : Blanks("\n ");
  if (!children.empty() && IsBlankText(children.back())) children.pop_back();
  children.push_back(Blanks("\n  "));
  // RDF as the default namespace, or under our own prefix: our description
  // binds a prefix of its own.
  const bool ownPrefix = prefix.empty() || prefix == "ipmhost";
  // An attribute without a prefix has no namespace, so rdf:about needs one even where RDF is the
  // default. A packet that calls RDF "ipmhost" would clash with the description's own binding of
  // that prefix.
  children.push_back(Description(record, ownPrefix ? "rdf" : prefix, ownPrefix));
  children.push_back(std::move(closing));
  std::string packet;
  // The document node has no name, so its children are written one by one, without a tag around
  // them.
  for (const XmlNode& node : document.children) Write(node, &packet);
  return packet;
}

std::optional<SettingsRecord> SettingsInXmp(const std::string& xmp) {
  XmlNode document;
  if (!ReadTree(xmp, &document)) return std::nullopt;
  SettingsRecord record;
  Scope scope;
  CollectSettings(document, scope, &record);
  // Only the identifier is required; a record without a filter name or values is still returned.
  if (record.identifier.empty()) return std::nullopt;
  return record;
}

}  // namespace ipmhost
