// Reading a filter's UI document into the controls that carry a value, its
// tabs and its statistics labels, with the host's texts for them.
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "host/embed/filter_host.h"
#include "host/embed/ui_texts.h"
#include "host/xml_reader.h"

namespace ipm::embed {
namespace {

using ipm::host::XmlElement;

// Walks the parsed tree once, from Read through ReadRows and ReadRow, and appends what it finds
// straight to the caller's model. ReadTab leads back into ReadRows, so tabs may nest. Failures are
// latched in error_ while the walk goes on, so the model may be used only if Read returned true.
// One reader serves one document, as error_ and filterClass_ are not reset.
class DocumentReader {
 public:
  explicit DocumentReader(UiModel& model) : model_(model) {}

  bool Read(const XmlElement& root) {
    const XmlElement* description = root.name == "ipm" ? root.Child("uidescription") : nullptr;
    if (description == nullptr) return Fail("it has no <ipm><uidescription>");
    // A filter class is its display name without blanks and punctuation.
    for (const char c : description->Attribute("name")) {
      // The cast is needed because isalnum is undefined for the negative values a plain char can
      // hold. "Sky Light 2" gives "SkyLight2".
      if (std::isalnum(static_cast<unsigned char>(c))) filterClass_ += c;
    }
    ReadRows(*description, "");
    return error_.empty();
  }

  const std::string& Error() const { return error_; }
  const std::string& FilterClass() const { return filterClass_; }

 private:
  // The message quotes names and texts of the document, which may hold any
  // byte: control characters are written as \xNN so that it stays one line.
  bool Fail(const std::string& what) {
    // The first failure is kept and later ones are dropped. The result is false in every case, so
    // that callers can write return Fail(...).
    if (!error_.empty()) return false;
    for (const char c : what) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x20 && byte != 0x7F) {
        error_ += c;
      } else {
        static const char kHex[] = "0123456789abcdef";
        // The high four bits pick the first digit and the low four the second: a newline, 0x0A,
        // becomes \x0a.
        error_ += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
      }
    }
    return false;
  }

  bool Integer(const XmlElement& node, const std::string& control, int32_t* value) {
    const std::string& text = node.text;
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    // "12px" leaves end on the p; overflow sets errno, cleared above because success does not
    // clear it; an empty text passes both tests and so has its own. The explicit bounds matter
    // where long has 64 bits, and they leave out -2147483648. On failure *value is untouched.
    if (text.empty() || *end != '\0' || errno != 0 || parsed < -2147483647L || parsed > 2147483647L) {
      return Fail("<" + node.name + "> of " + control + " is \"" + text + "\", not a whole number");
    }
    *value = int32_t(parsed);
    return true;
  }

  // Rows of the description or of one tab page; `tab` names the page.
  void ReadRows(const XmlElement& parent, const std::string& tab) {
    for (const XmlElement* row : parent.Children("row")) ReadRow(*row, tab);
  }

  void ReadRow(const XmlElement& row, const std::string& tab) {
    // A row with a tab element is read as tabs only. The outer tab's name is not handed on, so
    // controls on a nested page carry the inner page's name alone.
    if (const XmlElement* tabNode = row.Child("tab")) {
      ReadTab(*tabNode);
      return;
    }
    // The widgets of the row, whole or in columns; a label captions the
    // pop-up or colour picker beside it.
    std::vector<const XmlElement*> widgets;
    auto collect = [&](const XmlElement& holder) {
      for (const XmlElement* control : holder.Children("control")) {
        // Only the first child of a control counts as its widget. The pointers lead into the
        // parsed tree, which must stay unchanged while the row is read.
        if (!control->children.empty()) widgets.push_back(&control->children.front());
      }
    };
    collect(row);
    for (const XmlElement* col : row.Children("col")) collect(*col);
    std::string caption;
    const XmlElement* filled = nullptr;
    // Labels are gone through before any widget is read, so a caption may stand after its pop-up.
    // Of several captioning labels the last one wins.
    for (const XmlElement* widget : widgets) {
      const XmlElement* item = widget->name == "label" ? widget->Child("textitem") : nullptr;
      if (item == nullptr) continue;
      // A coloured label without a text is one the filter fills (a
      // statistic); the other label of the row captions it.
      if (item->Attribute("text").empty() && widget->HasAttribute("color")) {
        filled = widget;
      } else {
        caption = item->Attribute("text");
      }
    }
    if (filled != nullptr) {
      // The row's caption goes in as a key; AddTexts later fills in the shown caption and the
      // meaning. The textitem is there, since filled is set only for a label that has one.
      model_.statistics.push_back(
          StatisticLabel{filled->Child("textitem")->Attribute("name"), caption, "", "", filled->Attribute("color")});
    }
    for (const XmlElement* widget : widgets) ReadWidget(*widget, tab, caption);
  }

  void ReadTab(const XmlElement& tabNode) {
    std::vector<std::string> names;
    if (const XmlElement* control = tabNode.Child("tabcontrol")) {
      for (const XmlElement* item : control->Children("textitem")) {
        names.push_back(item->Attribute("name"));
        model_.tabs.push_back(TabInfo{item->Attribute("name"), item->Attribute("text"), ""});
      }
    }
    size_t index = 0;
    for (const XmlElement* page : tabNode.Children("tabpage")) {
      // Pages and names are matched by position. With two text items and three pages the third
      // page is called "tab 3"; it has no TabInfo, so TabCaption returns that same name.
      ReadRows(*page, index < names.size() ? names[index] : "tab " + std::to_string(index + 1));
      ++index;
    }
  }

  // A slider takes its caption key from its own text item, not from the row's label. Failures show
  // only in error_, which ReadWidget checks afterwards.
  void ReadSlider(const XmlElement& widget, ControlInfo& control) {
    if (const XmlElement* item = widget.Child("textitem")) {
      control.name = item->Attribute("name");
      control.captionKey = item->Attribute("text");
    }
    control.kind = ControlKind::kSlider;
    control.unit = widget.Attribute("unit");
    const XmlElement* minimum = widget.Child("minvalue");
    const XmlElement* maximum = widget.Child("maxvalue");
    if (minimum == nullptr || maximum == nullptr) {
      Fail("slider " + control.name + " has no range");
      return;
    }
    if (!Integer(*minimum, control.name, &control.range.min) || !Integer(*maximum, control.name, &control.range.max)) {
      return;
    }
    const XmlElement* minProposed = widget.Child("minproposed");
    const XmlElement* maxProposed = widget.Child("maxproposed");
    // The proposed range is optional and counts only when both ends are given. It is read into a
    // local first, so a bad end leaves control.proposed as it was.
    if (minProposed != nullptr && maxProposed != nullptr) {
      IntRange proposed;
      if (!Integer(*minProposed, control.name, &proposed.min) || !Integer(*maxProposed, control.name, &proposed.max)) {
        return;
      }
      control.proposed = proposed;
    }
    if (const XmlElement* gradient = widget.Child("gradient")) {
      const XmlElement* start = gradient->Child("start");
      const XmlElement* end = gradient->Child("end");
      control.gradient = std::make_pair(start != nullptr ? start->text : "", end != nullptr ? end->text : "");
    }
  }

  void ReadWidget(const XmlElement& widget, const std::string& tab, const std::string& caption) {
    ControlInfo control;
    control.tab = tab;
    if (widget.name == "slider") {
      ReadSlider(widget, control);
    } else if (widget.name == "combobox") {
      control.kind = ControlKind::kPopup;
      control.captionKey = caption;
      for (const XmlElement* item : widget.Children("imageitem")) {
        // The first item name that is not empty names the whole pop-up.
        if (control.name.empty()) control.name = item->Attribute("name");
        control.itemPictures.push_back(item->Attribute("image"));
      }
      if (control.itemPictures.empty()) {
        Fail("its pop-up has no items");
        return;
      }
      // The value is an index into the items: three pictures give the range 0 to 2.
      control.range = {0, int32_t(control.itemPictures.size()) - 1};
    } else if (widget.name == "colorpicker") {
      control.kind = ControlKind::kColour;
      control.name = widget.Attribute("name");
      control.captionKey = caption;
      control.range = {0, 1};
    } else {
      if (widget.name == "histogram") model_.histogramName = widget.Attribute("name");
      return;  // labels, pictures and histograms carry no value
    }
    // Catches a failure in ReadSlider, and one from any earlier widget too: after the first error
    // no more controls are added.
    if (!error_.empty()) return;
    if (control.name.empty()) {
      Fail("a " + widget.name + " has no name");
      return;
    }
    model_.controls.push_back(std::move(control));
  }

  UiModel& model_;
  std::string error_;
  std::string filterClass_;
};

}  // namespace

// Among controls of the same name the first in the list wins. The pointer leads into controls, so
// it holds only while that vector is left unchanged.
const ControlInfo* UiModel::Find(const std::string& name) const {
  for (const ControlInfo& control : controls) {
    if (control.name == name) return &control;
  }
  return nullptr;
}

std::string UiModel::TabCaption(const std::string& name) const {
  for (const TabInfo& tab : tabs) {
    if (tab.name == name) return tab.caption;
  }
  return name;
}

Result<UiModel> ReadUiDocument(const std::string& document, const std::string& filterClass) {
  ipm::host::XmlElement root;
  std::string error;
  if (!ipm::host::ReadXml(document, &root, &error)) {
    return Status::Error(ErrorKind::kInvalidArgument, "bad UI document: " + error);
  }
  UiModel model;
  model.document = document;
  DocumentReader reader(model);
  if (!reader.Read(root)) return Status::Error(ErrorKind::kInvalidArgument, "bad UI document: " + reader.Error());
  // Runs after the reading because it works on the finished tabs, controls and statistics. The
  // caller's class name takes precedence over the one derived from the document.
  AddTexts(model, filterClass.empty() ? reader.FilterClass() : filterClass);
  return model;
}

}  // namespace ipm::embed
