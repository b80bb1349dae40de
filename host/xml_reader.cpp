/*
 * Parses a subset of XML from a string into a tree of XmlElement and offers lookups on that tree.
 * A recursive-descent reader moves one byte position forward through the text: Element reads a
 * start tag and its attributes, then Content reads up to the matching end tag and calls Element
 * again for children. A step that fails records a message and returns false, which each caller
 * passes up until ReadXml hands the message out. Document types and other markup declarations are
 * refused, so only the five built-in entities and numeric references are resolved.
 */
#include "host/xml_reader.h"

#include <cstdint>
#include <cstring>

namespace ipm::host {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bytes with the high bit set pass undecoded, so names may hold any UTF-8 sequence.
bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || (c & 0x80) != 0;
}

bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// Expects a code already checked by Reference: no surrogates, nothing above 0x10FFFF. For example,
// 0x20AC takes the three-byte branch and becomes E2 82 AC.
void AppendUtf8(uint32_t code, std::string& out) {
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xF0 | (code >> 18));
    out += char(0x80 | ((code >> 12) & 0x3F));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
}

class Reader {
 public:
  explicit Reader(const std::string& text) : text_(text) {}

  bool Document(XmlElement* root) {
    if (!Misc()) return false;
    if (!At("<") || At("</")) return Fail("no root element");
    if (!Element(root, 1)) return false;
    if (!Misc()) return false;
    if (pos_ != text_.size()) return Fail("content after the root element");
    return true;
  }

  const std::string& Error() const { return error_; }

 private:
  // Keeps only the first message, with the position at which it arose. The result is false so that
  // callers can return the call itself.
  bool Fail(const std::string& what) {
    if (error_.empty()) error_ = what + ", at byte " + std::to_string(pos_);
    return false;
  }
  // Near the end of the text compare sees a shorter piece and reports a mismatch. It would throw
  // if pos_ were beyond the size, so pos_ may reach the end but must not pass it.
  bool At(const char* token) const { return text_.compare(pos_, std::strlen(token), token) == 0; }
  bool End() const { return pos_ >= text_.size(); }
  void SkipSpace() {
    while (!End() && IsSpace(text_[pos_])) ++pos_;
  }
  // Moves past `terminator`; false when the text ends first.
  bool SkipPast(const char* terminator) {
    const size_t found = text_.find(terminator, pos_);
    if (found == std::string::npos) return false;
    pos_ = found + std::strlen(terminator);
    return true;
  }

  // Whitespace, comments and processing instructions around the root.
  bool Misc() {
    for (;;) {
      SkipSpace();
      if (At("<!--")) {
        if (!Comment()) return false;
      } else if (At("<?")) {
        if (!SkipPast("?>")) return Fail("processing instruction without its end");
      } else if (At("<!DOCTYPE")) {
        return Fail("document type declarations are not read");
      } else {
        return true;
      }
    }
  }

  bool Comment() {
    // Stepping over the whole "<!--" first keeps its dashes from counting towards the end mark, so
    // "<!-->" does not close itself.
    pos_ += 4;
    if (!SkipPast("-->")) return Fail("comment without its end");
    return true;
  }

  bool Name(std::string* name) {
    if (End() || !IsNameStart(text_[pos_])) return Fail("a name expected");
    const size_t start = pos_;
    while (!End() && IsNameChar(text_[pos_])) ++pos_;
    *name = text_.substr(start, pos_ - start);
    return true;
  }

  // A reference after its '&', appended to `out`.
  bool Reference(std::string& out) {
    static const std::pair<const char*, char> kEntities[] = {
        {"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}};
    // The names include the semicolon, so "&lt" without one falls through to the unknown entity
    // error.
    for (const auto& [entity, c] : kEntities) {
      if (At(entity)) {
        pos_ += std::strlen(entity);
        out += c;
        return true;
      }
    }
    if (!At("#")) return Fail("unknown entity reference");
    ++pos_;
    const bool hex = At("x");
    if (hex) ++pos_;
    uint32_t code = 0;
    size_t digits = 0;
    for (; !End() && text_[pos_] != ';'; ++pos_, ++digits) {
      const char c = text_[pos_];
      int value = -1;
      if (c >= '0' && c <= '9') value = c - '0';
      if (hex && c >= 'a' && c <= 'f') value = c - 'a' + 10;
      if (hex && c >= 'A' && c <= 'F') value = c - 'A' + 10;
      // Testing the code before it grows keeps the sum within 32 bits: at most 0x10FFFF * 16 + 15
      // = 0x10FFFFF.
      if (value < 0 || code > 0x10FFFF) return Fail("bad character reference");
      code = code * (hex ? 16 : 10) + uint32_t(value);
    }
    // The range is tested again because the last digit may have pushed the code over the limit.
    // "&#;" fails for having no digits.
    if (End() || digits == 0 || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return Fail("bad character reference");
    }
    ++pos_;
    AppendUtf8(code, out);
    return true;
  }

  // The other kind of quote is plain text inside the value. Line breaks and tabs are kept as they
  // stand.
  bool AttributeValue(std::string* value) {
    if (End() || (text_[pos_] != '"' && text_[pos_] != '\'')) return Fail("a quoted attribute value expected");
    const char quote = text_[pos_++];
    for (;;) {
      if (End()) return Fail("attribute value without its closing quote");
      const char c = text_[pos_];
      if (c == quote) break;
      if (c == '<') return Fail("'<' in an attribute value");
      ++pos_;
      if (c == '&') {
        if (!Reference(*value)) return false;
      } else {
        *value += c;
      }
    }
    ++pos_;
    return true;
  }

  bool Element(XmlElement* element, int depth) {
    // The root has depth 1. The limit bounds the recursion through Element and Content, and so the
    // stack a document can use.
    if (depth > kMaxXmlDepth) return Fail("elements nested too deep");
    ++pos_;  // '<'
    if (!Name(&element->name)) return false;
    for (;;) {
      // Noted before the space is skipped, since an attribute must be set off by space: a="1"b="2"
      // is refused at b.
      const bool spaced = !End() && IsSpace(text_[pos_]);
      SkipSpace();
      if (At("/>")) {
        pos_ += 2;
        return true;
      }
      if (At(">")) {
        ++pos_;
        break;
      }
      if (!spaced) return Fail("'>' or an attribute expected");
      std::string name, value;
      if (!Name(&name)) return false;
      SkipSpace();
      if (!At("=")) return Fail("'=' expected after attribute " + name);
      ++pos_;
      SkipSpace();
      if (!AttributeValue(&value)) return false;
      if (element->HasAttribute(name)) return Fail("attribute " + name + " given twice");
      element->attributes.emplace_back(std::move(name), std::move(value));
    }
    return Content(element, depth);
  }

  // All character data directly inside the element is joined into one text, white space included,
  // so "a<b/>c" leaves "ac" and the child's place in it is lost.
  bool Content(XmlElement* element, int depth) {
    for (;;) {
      if (End()) return Fail("element " + element->name + " without its end tag");
      if (At("</")) {
        pos_ += 2;
        std::string name;
        if (!Name(&name)) return false;
        if (name != element->name) return Fail("end tag " + name + " closes element " + element->name);
        SkipSpace();
        if (!At(">")) return Fail("'>' expected");
        ++pos_;
        return true;
      }
      // The longer openings are tested before "<!" and "<", which would match them too.
      if (At("<!--")) {
        if (!Comment()) return false;
      } else if (At("<![CDATA[")) {
        pos_ += 9;
        const size_t start = pos_;
        if (!SkipPast("]]>")) return Fail("CDATA section without its end");
        // pos_ is now behind "]]>", hence the 3 taken off. The section is copied raw, with no
        // references resolved.
        element->text.append(text_, start, pos_ - 3 - start);
      } else if (At("<?")) {
        if (!SkipPast("?>")) return Fail("processing instruction without its end");
      } else if (At("<!")) {
        return Fail("markup declarations are not read");
      } else if (At("<")) {
        // The nested call adds to the new child's own list, not to this one, so the pointer to the
        // child holds until it returns.
        element->children.emplace_back();
        if (!Element(&element->children.back(), depth + 1)) return false;
      } else if (At("&")) {
        ++pos_;
        if (!Reference(element->text)) return false;
      } else {
        element->text += text_[pos_++];
      }
    }
  }

  // Refers to the caller's string, which must outlive the reader.
  const std::string& text_;
  size_t pos_ = 0;
  std::string error_;
};

}  // namespace

// A missing attribute and an empty one both give an empty string; HasAttribute tells them apart.
const std::string& XmlElement::Attribute(const std::string& attribute) const {
  static const std::string kNone;
  for (const auto& entry : attributes) {
    if (entry.first == attribute) return entry.second;
  }
  return kNone;
}

bool XmlElement::HasAttribute(const std::string& attribute) const {
  for (const auto& entry : attributes) {
    if (entry.first == attribute) return true;
  }
  return false;
}

// Finds the first match among direct children only. The pointer leads into this element's own
// list, so it must not be used after that list changes.
const XmlElement* XmlElement::Child(const std::string& child) const {
  for (const XmlElement& element : children) {
    if (element.name == child) return &element;
  }
  return nullptr;
}

std::vector<const XmlElement*> XmlElement::Children(const std::string& child) const {
  std::vector<const XmlElement*> found;
  for (const XmlElement& element : children) {
    if (element.name == child) found.push_back(&element);
  }
  return found;
}

// Whatever root held is dropped first. After a failure it keeps the part read so far, so the
// result must be checked before the tree is used; error is written only on failure.
bool ReadXml(const std::string& document, XmlElement* root, std::string* error) {
  *root = XmlElement{};
  Reader reader(document);
  if (reader.Document(root)) return true;
  if (error != nullptr) *error = reader.Error();
  return false;
}

}  // namespace ipm::host
