/*
 * Walks a filter's UI document from <ipm><uidescription> downwards and gathers the controls that
 * carry a value. ParseUiDescription parses the text and hands the tree to a DocumentReader, whose
 * methods descend by recursion: a row holds either a tab control or widgets, and the pages of a
 * tab hold rows again. What is found collects in result_, which Read moves out at the end, so a
 * reader serves one document. A problem it detects ends the walk with a CliError that names the
 * filter, and no partial description is returned.
 */
#include "ui_controls.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <pugixml.hpp>

#include "cli_error.h"

namespace ipmhost {
namespace {

class DocumentReader {
 public:
  explicit DocumentReader(const std::string& filterName) : filterName_(filterName) {}

  UiDescription Read(const pugi::xml_document& document) {
    const pugi::xml_node description = document.child("ipm").child("uidescription");
    if (!description) Fail("it has no <ipm><uidescription>");
    ReadRows(description, "");
    return std::move(result_);
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw CliError("filter \"" + filterName_ + "\": bad UI document: " + what);
  }

  int Integer(const pugi::xml_node& node, const std::string& control) const {
    const std::string text = node.text().as_string();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so *end reveals trailing text, as in
    // "40%"; a missing or empty element gives empty text and fails too. The bounds keep the cast
    // to int exact where long is wider, and errno catches what does not fit a long. The lowest
    // int, -2147483648, is refused as well.
    if (text.empty() || *end != '\0' || errno != 0 || value < -2147483647L || value > 2147483647L) {
      Fail("<" + std::string(node.name()) + "> of " + control + " is \"" + text + "\", not a whole number");
    }
    return static_cast<int>(value);
  }

  // Rows of the description or of one tab page; `tab` names the page.
  void ReadRows(const pugi::xml_node& parent, const std::string& tab) {
    for (const pugi::xml_node& row : parent.children("row")) ReadRow(row, tab);
  }

  void ReadRow(const pugi::xml_node& row, const std::string& tab) {
    // A row with a tab control is read for its pages alone; other widgets in the same row are
    // passed over. The pages' own names replace `tab`, so with nested tabs a control gets the name
    // of the innermost page.
    if (const pugi::xml_node tabNode = row.child("tab")) {
      ReadTab(tabNode);
      return;
    }
    // The widgets of the row, whole or in columns; a label captions the
    // pop-up or colour picker beside it.
    std::vector<pugi::xml_node> widgets;
    auto collect = [&](const pugi::xml_node& holder) {
      for (const pugi::xml_node& control : holder.children("control")) {
        if (const pugi::xml_node widget = control.first_child()) widgets.push_back(widget);
      }
    };
    collect(row);
    for (const pugi::xml_node& col : row.children("col")) collect(col);
    // Labels get a pass of their own before the widgets are read, so a caption is known even when
    // its label comes after the widget. With several labels in a row, the last one captions them
    // all.
    std::string caption;
    for (const pugi::xml_node& widget : widgets) {
      if (std::strcmp(widget.name(), "label") == 0) caption = widget.child("textitem").attribute("text").as_string();
    }
    for (const pugi::xml_node& widget : widgets) ReadWidget(widget, tab, caption);
  }

  void ReadTab(const pugi::xml_node& tabNode) {
    std::vector<std::string> names;
    for (const pugi::xml_node& item : tabNode.child("tabcontrol").children("textitem")) {
      names.push_back(item.attribute("name").as_string());
    }
    std::size_t index = 0;
    for (const pugi::xml_node& page : tabNode.children("tabpage")) {
      // Names and pages are matched by position alone. With two names and three pages, the third
      // page is called "tab 3".
      ReadRows(page, index < names.size() ? names[index] : "tab " + std::to_string(index + 1));
      ++index;
    }
  }

  void ReadWidget(const pugi::xml_node& widget, const std::string& tab, const std::string& caption) {
    const std::string kind = widget.name();
    UiControl control;
    control.tab = tab;
    if (kind == "slider") {
      const pugi::xml_node item = widget.child("textitem");
      control.name = item.attribute("name").as_string();
      control.captionKey = item.attribute("text").as_string();
      control.kind = ControlKind::kSlider;
      control.unit = widget.attribute("unit").as_string();
      // The name is read before this check so that the message can say which slider is meant.
      if (!widget.child("minvalue") || !widget.child("maxvalue")) Fail("slider " + control.name + " has no range");
      control.range = {Integer(widget.child("minvalue"), control.name), Integer(widget.child("maxvalue"), control.name)};
      // The proposed range counts only when both ends are present; with one end alone it stays
      // unset, and DefaultValues in the variation plan then spreads over the whole range.
      if (widget.child("minproposed") && widget.child("maxproposed")) {
        control.proposed = IntRange{Integer(widget.child("minproposed"), control.name),
                                    Integer(widget.child("maxproposed"), control.name)};
      }
      if (const pugi::xml_node gradient = widget.child("gradient")) {
        control.gradient = std::string(gradient.child_value("start")) + "-" + gradient.child_value("end");
      }
    } else if (kind == "combobox") {
      control.kind = ControlKind::kPopup;
      control.captionKey = caption;
      for (const pugi::xml_node& item : widget.children("imageitem")) {
        // The first item with a name names the whole pop-up. An item without a picture still adds
        // an empty string, which keeps each index in `items` equal to the item's value.
        if (control.name.empty()) control.name = item.attribute("name").as_string();
        control.items.push_back(item.attribute("image").as_string());
      }
      if (control.items.empty()) Fail("its pop-up has no items");
      // A pop-up's value is the index of its item: four items give 0 to 3. The check above keeps
      // the maximum from becoming -1.
      control.range = {0, static_cast<int>(control.items.size()) - 1};
    } else if (kind == "colorpicker") {
      control.kind = ControlKind::kColour;
      control.name = widget.attribute("name").as_string();
      control.captionKey = caption;
      control.range = {0, 1};
    } else {
      // Leaving here skips the name check below, so a label or picture needs no name.
      if (kind == "histogram") result_.histogramName = widget.attribute("name").as_string();
      return;  // labels, pictures and histograms carry no value
    }
    if (control.name.empty()) Fail("a " + kind + " has no name");
    result_.controls.push_back(std::move(control));
  }

  std::string filterName_;
  UiDescription result_;
};

}  // namespace

UiDescription ParseUiDescription(const char* document, const std::string& filterName) {
  // Checked first because load_string reads up to the terminating zero and needs a real string.
  if (document == nullptr) throw CliError("filter \"" + filterName + "\" hands out no UI document");
  pugi::xml_document parsed;
  const pugi::xml_parse_result result = parsed.load_string(document);
  if (!result) {
    throw CliError("filter \"" + filterName + "\": bad UI document: " + result.description() + " at byte " +
                   std::to_string(result.offset));
  }
  // The reader copies names and texts into std::string, so the description stays valid after
  // `parsed` is destroyed on return.
  return DocumentReader(filterName).Read(parsed);
}

const char* KindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::kSlider: return "slider";
    case ControlKind::kPopup: return "pop-up";
    case ControlKind::kColour: return "colour";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so compilers can
  // warn when a new kind is not handled.
  return "?";
}

}  // namespace ipmhost
