/*
 * Reads a preset from text or JSON, and writes a settings record in either form. ParsePreset picks
 * the parser by the first character that is not a blank; both parsers turn a control into the same
 * "CONTROL=VALUE" string with its line number, so whoever applies the entries need not know the
 * form. Parse errors go through Refuse, which throws and so ends the parse at the first one.
 */
#include "preset_file.h"

#include <cctype>
#include <cstdio>

#include "cli_error.h"
#include "json_text.h"

namespace ipmhost {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trimmed(const std::string& text) {
  std::size_t first = 0;
  std::size_t end = text.size();
  while (first < end && IsBlank(text[first])) ++first;
  while (end > first && IsBlank(text[end - 1])) --end;
  // Text made of blanks alone gives an empty string, since `first` has then reached `end`.
  return text.substr(first, end - first);
}

[[noreturn]] void Refuse(const std::string& file, int line, const std::string& why) {
  throw CliError(file + ":" + std::to_string(line) + ": " + why, kExitUsage);
}

Preset ParseText(const std::string& text, const std::string& file) {
  Preset preset;
  int line = 0;
  // The <= gives the text after the last newline a round of its own, even when it is empty. That
  // round sets start to size + 1, which ends the loop.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++line;
    // Trimming also removes the \r of a line that ends in \r\n.
    const std::string content = Trimmed(text.substr(start, end - start));
    start = end + 1;
    if (content.empty() || content[0] == '#') continue;
    const std::size_t equals = content.find('=');
    // Tested before the "=" cases, so a filter name that contains "=" stays whole.
    if (content.compare(0, 7, "filter:") == 0) {
      // An empty name is refused below, so a filter that is not empty means an earlier line has
      // set it.
      if (!preset.filter.empty()) Refuse(file, line, "a second filter line (the first is line " + std::to_string(preset.filterLine) + ")");
      preset.filter = Trimmed(content.substr(7));
      preset.filterLine = line;
      if (preset.filter.empty()) Refuse(file, line, "expected filter: NAME");
    } else if (equals == std::string::npos) {
      Refuse(file, line, "expected CONTROL=VALUE, filter: NAME or a # comment, got \"" + content + "\"");
    } else {
      // Only the first "=" splits the line: "a = b=c" becomes "a=b=c", with the value "b=c".
      preset.entries.push_back({line, Trimmed(content.substr(0, equals)) + "=" + Trimmed(content.substr(equals + 1))});
    }
  }
  return preset;
}

// The JSON form: one object, read by hand so that every error can name
// its line.
class JsonReader {
 public:
  JsonReader(const std::string& text, const std::string& file) : text_(text), file_(file) {}

  // Accepts the two keys in either order, and {} as a preset without filter or entries. A comma
  // must be followed by another key, because String() insists on an opening quote.
  Preset Read() {
    Preset preset;
    Expect('{');
    bool seenFilter = false;
    bool seenControls = false;
    if (!Take('}')) {
      do {
        SkipBlanks();
        // Kept because reading on to the colon may cross lines; the errors about the key put it
        // back so that they name the key's own line.
        const int keyLine = line_;
        const std::string key = String();
        Expect(':');
        if (key == "filter" && !seenFilter) {
          seenFilter = true;
          preset.filterLine = line_;
          preset.filter = String();
          if (preset.filter.empty()) Fail("\"filter\" is empty");
        } else if (key == "controls" && !seenControls) {
          seenControls = true;
          Controls(&preset);
        } else if (key == "filter" || key == "controls") {
          line_ = keyLine;
          Fail("\"" + key + "\" given twice");
        } else {
          line_ = keyLine;
          Fail("unknown key \"" + key + "\" (a preset has \"filter\" and \"controls\")");
        }
      } while (Take(','));
      Expect('}');
    }
    SkipBlanks();
    if (at_ != text_.size()) Fail("text after the preset's closing }");
    return preset;
  }

 private:
  [[noreturn]] void Fail(const std::string& why) const { Refuse(file_, line_, why); }

  // The one place that counts lines. It suffices because String() refuses a raw newline and
  // Number() stops in front of one.
  void SkipBlanks() {
    while (at_ < text_.size() && IsBlank(text_[at_])) {
      if (text_[at_] == '\n') ++line_;
      ++at_;
    }
  }

  // A miss uses up blanks at most, so the caller can go on to try another character at the same
  // place.
  bool Take(char c) {
    SkipBlanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  void Expect(char c) {
    if (!Take(c)) Fail(std::string("expected ") + c + (at_ < text_.size() ? "" : " before the end of the file"));
  }

  void Controls(Preset* preset) {
    Expect('{');
    if (Take('}')) return;
    do {
      SkipBlanks();
      // Taken before the name is read, so an entry keeps its name's line even when the value
      // stands on a later one.
      const int line = line_;
      const std::string name = String();
      Expect(':');
      preset->entries.push_back({line, name + "=" + Value()});
    } while (Take(','));
    Expect('}');
  }

  // A control's value as --set takes it.
  std::string Value() {
    SkipBlanks();
    // Only looks at the quote, since String() has to consume it itself.
    if (at_ < text_.size() && text_[at_] == '"') return String();
    if (!Take('[')) return Number();
    std::string components;
    // Exactly three components: [1, 0.92, 0.63] becomes "1,0.92,0.63", with the blanks gone.
    for (int c = 0; c < 3; ++c) {
      if (c > 0) Expect(',');
      components += (c > 0 ? "," : "") + Number();
    }
    Expect(']');
    return components;
  }

  // A number as written, checked against JSON's form of one.
  std::string Number() {
    SkipBlanks();
    const std::size_t start = at_;
    // Moves past a run of digits and tells whether there was at least one; that refuses "-", "1."
    // and "1e", while "-2.5e+3" passes.
    auto digits = [this] {
      const std::size_t first = at_;
      while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
      return at_ > first;
    };
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    bool ok = digits();
    if (ok && at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      ok = digits();
    }
    if (ok && at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      ok = digits();
    }
    if (!ok) Fail("expected a number, a \"string\" or [red, green, blue]");
    // The characters are copied and not converted, so no digit is lost to rounding.
    return text_.substr(start, at_ - start);
  }

  unsigned HexQuad() {
    unsigned value = 0;
    for (int i = 0; i < 4; ++i, ++at_) {
      // Past the end of the text c is \0, which is no hexadecimal digit, so a cut-off escape fails
      // like a wrong one.
      const char c = at_ < text_.size() ? text_[at_] : '\0';
      const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                        : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                        : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                                    : -1;
      if (digit < 0) Fail("expected four hexadecimal digits after \\u");
      value = value * 16 + unsigned(digit);
    }
    return value;
  }

  // Code 0xE9 takes two bytes: 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9. String() passes no lone
  // surrogate on to here.
  static void AppendUtf8(unsigned code, std::string* out) {
    if (code < 0x80) {
      *out += char(code);
    } else if (code < 0x800) {
      *out += char(0xC0 | (code >> 6));
      *out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      *out += char(0xE0 | (code >> 12));
      *out += char(0x80 | ((code >> 6) & 0x3F));
      *out += char(0x80 | (code & 0x3F));
    } else {
      *out += char(0xF0 | (code >> 18));
      *out += char(0x80 | ((code >> 12) & 0x3F));
      *out += char(0x80 | ((code >> 6) & 0x3F));
      *out += char(0x80 | (code & 0x3F));
    }
  }

  std::string String() {
    Expect('"');
    std::string value;
    for (;;) {
      if (at_ >= text_.size()) Fail("a string without its closing \"");
      const char c = text_[at_++];
      if (c == '"') return value;
      // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
      // text would be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) Fail("a control character inside a string");
      if (c != '\\') {
        value += c;
        continue;
      }
      const char escape = at_ < text_.size() ? text_[at_++] : '\0';
      switch (escape) {
        case '"': case '\\': case '/': value += escape; break;
        case 'b': value += '\b'; break;
        case 'f': value += '\f'; break;
        case 'n': value += '\n'; break;
        case 'r': value += '\r'; break;
        case 't': value += '\t'; break;
        case 'u': {
          unsigned code = HexQuad();
          if (code >= 0xD800 && code < 0xDC00 && text_.compare(at_, 2, "\\u") == 0) {
            at_ += 2;
            const unsigned low = HexQuad();
            if (low < 0xDC00 || low > 0xDFFF) Fail("a \\u surrogate pair that does not pair");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xD800 && code < 0xE000) {
            Fail("a \\u surrogate pair that does not pair");
          }
          AppendUtf8(code, &value);
          break;
        }
        default: Fail("an unknown escape in a string");
      }
    }
  }

  // References, not copies: the text and the file name must outlive the reader, which ParsePreset
  // ensures by using it within one statement.
  const std::string& text_;
  const std::string& file_;
  std::size_t at_ = 0;
  int line_ = 1;
};

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts are needed because tolower is undefined for negative values other than EOF.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

Preset ParsePreset(const std::string& text, const std::string& file) {
  std::size_t first = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // a byte-order mark some editors write
  const std::string body = text.substr(first);
  first = 0;
  while (first < body.size() && IsBlank(body[first])) ++first;
  // The blanks before the brace were only looked past, not removed: body still holds its leading
  // newlines, so line numbers in errors match the file.
  if (first < body.size() && body[first] == '{') return JsonReader(body, file).Read();
  return ParseText(body, file);
}

bool PresetNamesFilter(const std::string& filter, const ipm::embed::FilterInfo& info) {
  return filter == info.identifier || SameIgnoringCase(filter, info.displayName);
}

std::string FormatPreset(const SettingsRecord& record, bool json) {
  std::string text;
  if (json) {
    text = "{\n  \"filter\": " + JsonString(record.identifier) + ",\n  \"controls\": {";
    for (std::size_t i = 0; i < record.values.size(); ++i) {
      const NamedValue& value = record.values[i];
      // A comma marks a colour. "40" is written bare, so a value without a comma has to be a valid
      // JSON number; "1,0.92,0.63" is written as a string, which Value() reads back unchanged.
      const bool number = value.value.find(',') == std::string::npos;
      text += std::string(i == 0 ? "\n" : ",\n") + "    " + JsonString(value.name) + ": " +
              (number ? value.value : JsonString(value.value));
    }
    return text + (record.values.empty() ? "}\n}\n" : "\n  }\n}\n");
  }
  // Both names go through OneLine because a line break inside one would start a new item when the
  // file is read back.
  text = "# ipmhost preset: " + OneLine(record.filterName) + "\nfilter: " + OneLine(record.identifier) + "\n";
  for (const NamedValue& value : record.values) text += value.name + "=" + value.value + "\n";
  return text;
}

bool WantsJsonPreset(const std::string& path) {
  // The size test comes first because on a shorter path size() - 5 would wrap round and substr
  // would throw.
  return path.size() >= 5 && SameIgnoringCase(path.substr(path.size() - 5), ".json");
}

}  // namespace ipmhost
