/*
 * Compares a filter's UI description XML with the layout the tests expect and reports the
 * differences together in one assertion result. UiDocument parses the text once and hands out
 * nodes by their position in the tree. The checks walk those nodes with the local helpers, which
 * add a line to a Problems object for each mismatch and mostly carry on. This relies on pugixml's
 * null nodes: reading a missing element gives empty strings, so it shows up as a mismatch instead
 * of a crash. A check returns early where its later steps would index elements that are not there.
 */
#include "tests/support/ui_document_check.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace ipm_test {
namespace {

// Collects problems; converts to a failure naming all of them, or success.
class Problems {
 public:
  // Takes a mix of streamable parts, such as strings and sizes, and joins them without separators,
  // so callers put spaces and punctuation in the parts themselves.
  template <class... Parts>
  void Add(const Parts&... parts) {
    std::ostringstream line;
    (line << ... << parts);
    lines_.push_back(line.str());
  }
  // Adds a problem when `actual` differs from `expected`.
  void Same(const std::string& what, const std::string& actual, const std::string& expected) {
    // Both values are quoted so that an empty or missing one stays visible in the message, as in
    // logo width: "", expected "129".
    if (actual != expected) Add(what, ": \"", actual, "\", expected \"", expected, "\"");
  }
  ::testing::AssertionResult Result() const {
    if (lines_.empty()) return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    // Each problem starts on a new line, the first one included, so CheckAdvancedTabPage can
    // append a whole slider message after its own row prefix.
    for (const std::string& line : lines_) failure << "\n  " << line;
    return failure;
  }

 private:
  std::vector<std::string> lines_;
};

// Text and comments between the tags are skipped, so counts and indexes refer to elements alone.
// With a null `name` elements of every name are returned; a null parent gives an empty list.
std::vector<pugi::xml_node> Elements(pugi::xml_node parent, const char* name = nullptr) {
  std::vector<pugi::xml_node> nodes;
  for (pugi::xml_node n : parent.children()) {
    if (n.type() != pugi::node_element) continue;
    if (name == nullptr || std::strcmp(n.name(), name) == 0) nodes.push_back(n);
  }
  return nodes;
}

// The one element child of `parent`, which must be named `name`.
pugi::xml_node Only(Problems& p, pugi::xml_node parent, const char* name, const std::string& where) {
  const std::vector<pugi::xml_node> all = Elements(parent);
  // A stray sibling is a problem even when the wanted element is present, because the total of
  // element children is compared and not just those named `name`.
  if (all.size() != 1 || std::strcmp(all[0].name(), name) != 0) {
    p.Add(where, ": expected exactly one <", name, ">, found ", all.size(), " element(s)",
          all.empty() ? "" : std::string(", first <") + all[0].name() + ">");
    // After reporting, the first child with the right name is still used if there is one, so an
    // extra sibling does not hide problems further down. Otherwise the result is a null node,
    // which callers may pass on to Attr, Value or another Only.
    return all.empty() ? pugi::xml_node() : parent.child(name);
  }
  return all[0];
}

// A missing attribute and an empty one both give "". Where the difference matters, the caller has
// to test the attribute itself, as CheckLabel does for the text.
std::string Attr(pugi::xml_node n, const char* name) { return n.attribute(name).as_string(); }

// A value element such as <minvalue>0</minvalue>.
std::string Value(pugi::xml_node n, const char* name) { return n.child(name).text().as_string(); }

void CheckLabel(Problems& p, pugi::xml_node control, const std::string& where,
                const std::string& name, const std::string& text, const char* color) {
  const pugi::xml_node label = Only(p, control, "label", where);
  const pugi::xml_node item = Only(p, label, "textitem", where + " label");
  p.Same(where + " label name", Attr(item, "name"), name);
  p.Same(where + " label text", Attr(item, "text"), text);
  // Needed for labels whose expected text is empty, such as RedIntegral: the comparison above
  // passes for them even when the attribute is absent.
  if (!item.attribute("text")) p.Add(where, " label: the text attribute is missing");
  // A null `color` demands that the attribute be absent; it does not mean that the colour is
  // ignored.
  if (color == nullptr) {
    if (label.attribute("color")) p.Add(where, " label: unexpected color ", Attr(label, "color"));
  } else {
    p.Same(where + " label color", Attr(label, "color"), color);
  }
}

// A row of two columns with the given factors (empty: no factor).
std::vector<pugi::xml_node> Columns(Problems& p, pugi::xml_node row, const std::string& where,
                                    const char* first, const char* second) {
  const std::vector<pugi::xml_node> cols = Elements(row);
  std::vector<pugi::xml_node> controls;
  // The list returned is either empty, with the problem already reported, or holds exactly two
  // entries, which may be null nodes. Callers therefore test for size 2 before indexing it.
  if (cols.size() != 2) {
    p.Add(where, ": expected two <col>, found ", cols.size(), " element(s)");
    return controls;
  }
  const char* factors[2] = {first, second};
  for (int i = 0; i < 2; ++i) {
    const std::string at = where + " col " + std::to_string(i + 1);
    if (std::strcmp(cols[i].name(), "col") != 0) p.Add(at, ": <", cols[i].name(), "> instead of <col>");
    // A null factor means the attribute must not be there, while a string has to match its text
    // exactly.
    if (factors[i] == nullptr) {
      if (cols[i].attribute("factor")) p.Add(at, ": unexpected factor ", Attr(cols[i], "factor"));
    } else {
      p.Same(at + " factor", Attr(cols[i], "factor"), factors[i]);
    }
    controls.push_back(Only(p, cols[i], "control", at));
  }
  return controls;
}

// Compared as text, so "10.0" does not pass for "10".
void CheckFactor(Problems& p, pugi::xml_node row, const std::string& where, const char* factor) {
  p.Same(where + " factor", Attr(row, "factor"), factor);
}

}  // namespace

UiDocument::UiDocument(const char* text) {
  // A null `text` must not reach load_string, which needs a terminated string. It leaves an empty
  // document with Parsed() false and the error "no document", and the node getters then return
  // null nodes.
  const pugi::xml_parse_result result =
      text == nullptr ? pugi::xml_parse_result() : xml_.load_string(text);
  parsed_ = text != nullptr && bool(result);
  if (!parsed_) parseError_ = text == nullptr ? "no document" : result.description();
}

pugi::xml_node UiDocument::Description() const { return xml_.child("ipm").child("uidescription"); }

pugi::xml_node UiDocument::Tab() const {
  // Counts just the <row> elements, so another element between them does not shift the index here.
  // CheckDocumentFrame counts elements of every name and would report such a one.
  const std::vector<pugi::xml_node> rows = Elements(Description(), "row");
  return rows.size() >= 3 ? rows[2].child("tab") : pugi::xml_node();
}

pugi::xml_node UiDocument::BasicPage() const { return Tab().child("tabpage"); }

pugi::xml_node UiDocument::AdvancedPage() const {
  // Looks for the next <tabpage> after the first one, so it is null for a document with a basic
  // page alone, and also when there is no tab at all.
  return BasicPage().next_sibling("tabpage");
}

pugi::xml_node UiDocument::BasicRow(int index) const {
  const std::vector<pugi::xml_node> rows = Elements(BasicPage(), "row");
  // An index out of range gives a null node, which makes the check it is passed to fail with a
  // message instead of reading past the list.
  return index >= 0 && index < int(rows.size()) ? rows[size_t(index)] : pugi::xml_node();
}

std::vector<std::string> UiDocument::ValueControls() const {
  std::vector<std::string> names;
  auto add = [&names](const std::string& name) {
    // The image items of one combobox share a name, as CheckLabelledCombobox expects, so a
    // combobox with five items adds one entry here and not five.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  };
  // The three queries run one after the other, so the names come grouped by kind: sliders, then
  // combobox items, then colour pickers. The search covers the whole document, both tab pages
  // included.
  for (pugi::xpath_node n : xml_.select_nodes("//slider/textitem")) add(Attr(n.node(), "name"));
  for (pugi::xpath_node n : xml_.select_nodes("//combobox/imageitem")) add(Attr(n.node(), "name"));
  for (pugi::xpath_node n : xml_.select_nodes("//colorpicker")) add(Attr(n.node(), "name"));
  return names;
}

::testing::AssertionResult CheckDocumentText(const char* text) {
  Problems p;
  // Has to come before the std::string below, which must not be built from a null pointer.
  if (text == nullptr) {
    p.Add("no document");
    return p.Result();
  }
  const std::string s(text);
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  // Compares the very first bytes, so a byte order mark or a blank line before the declaration
  // fails. A text shorter than the declaration simply differs.
  if (s.compare(0, declaration.size(), declaration) != 0) p.Add("the document does not begin with ", declaration);
  if (s.find('\r') != std::string::npos) p.Add("the document contains a carriage return");
  std::istringstream lines(s);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    int starts = 0;
    for (size_t at = line.find('<'); at != std::string::npos; at = line.find('<', at + 1)) {
      const char next = at + 1 < line.size() ? line[at + 1] : '\0';
      // Closing tags, the XML declaration, comments and the like do not count as starts. For
      // example <minvalue>0</minvalue> counts 1 and passes, while <row><control> on one line
      // counts 2 and is reported. This is a scan of the raw text, so it works even if the document
      // does not parse.
      if (next != '/' && next != '?' && next != '!') ++starts;
    }
    if (starts > 1) p.Add("line ", number, " begins ", starts, " elements: ", line);
  }
  UiDocument doc(text);
  if (!doc.Parsed()) {
    p.Add("not well-formed: ", doc.ParseError());
  } else {
    // Parsed a second time because UiDocument does not expose its tree for queries. The first
    // parse of the same text succeeded, so the result is not looked at again. The query finds
    // uidescription at any depth, where Description() follows one fixed path.
    pugi::xml_document xml;
    xml.load_string(text);
    if (xml.select_nodes("//uidescription").size() != 1) p.Add("expected exactly one uidescription");
  }
  return p.Result();
}

::testing::AssertionResult CheckDocumentFrame(const UiDocument& doc, const std::string& displayName,
                                              bool hasAdvancedTab) {
  Problems p;
  if (!doc.Parsed()) {
    p.Add("not parsed: ", doc.ParseError());
    return p.Result();
  }
  const pugi::xml_node description = doc.Description();
  if (!description) {
    p.Add("no ipm/uidescription");
    return p.Result();
  }
  p.Same("uidescription name", Attr(description, "name"), displayName);
  p.Same("uidescription helpurl", Attr(description, "helpurl"), "oruvt/index.htm");

  const std::vector<pugi::xml_node> rows = Elements(description);
  // More than three elements are reported but the first three are still checked; with fewer the
  // check stops, since rows[0] to rows[2] are read below.
  if (rows.size() != 3) p.Add("uidescription: expected three rows, found ", rows.size(), " element(s)");
  if (rows.size() < 3) return p.Result();

  // 1: the logo.
  const pugi::xml_node logo = Only(p, Only(p, rows[0], "control", "logo row"), "imagelabel", "logo row");
  p.Same("logo name", Attr(logo.child("textitem"), "name"), "oruvtplogo");
  p.Same("logo width", Attr(logo.child("size"), "width"), "129");
  p.Same("logo height", Attr(logo.child("size"), "height"), "19");
  p.Same("logo alignment", Attr(logo.child("alignment"), "alignment"), "right");

  // 2: the title, the display name itself.
  CheckLabel(p, Only(p, rows[1], "control", "title row"), "title row", "dialogtitle", displayName, nullptr);

  // 3: the tab with its captions and pages.
  const pugi::xml_node tab = Only(p, rows[2], "tab", "tab row");
  p.Same("tab name", Attr(tab, "name"), "VTPTab");
  const std::vector<pugi::xml_node> parts = Elements(tab);
  // The tab holds its tabcontrol plus the pages: three elements with an advanced tab, two without.
  const size_t pages = hasAdvancedTab ? 2 : 1;
  if (parts.size() != pages + 1) {
    p.Add("tab: expected a tabcontrol and ", pages, " tabpage(s), found ", parts.size(), " element(s)");
  }
  if (parts.empty()) return p.Result();
  if (std::strcmp(parts[0].name(), "tabcontrol") != 0) p.Add("tab: first element <", parts[0].name(), ">");
  p.Same("tabcontrol name", Attr(parts[0], "name"), "VTPTabControl");
  const std::vector<pugi::xml_node> captions = Elements(parts[0]);
  if (captions.size() != pages) p.Add("tabcontrol: expected ", pages, " textitem(s), found ", captions.size());
  const char* names[2] = {"BasicTab", "AdvancedTab"};
  const char* keys[2] = {"@oruVT.Tab.Basic", "@oruVT.Tab.Advanced"};
  // The smaller of the two counts keeps the index inside both `captions` and the two-entry tables.
  // With three captions and two pages, captions 0 and 1 are compared and the surplus one is
  // covered by the count above.
  for (size_t i = 0; i < std::min(captions.size(), pages); ++i) {
    p.Same("tab caption element", captions[i].name(), "textitem");
    p.Same("tab caption name", Attr(captions[i], "name"), names[i]);
    p.Same("tab caption text", Attr(captions[i], "text"), keys[i]);
  }
  // Starts at 1 because element 0 was checked as the tabcontrol.
  for (size_t i = 1; i < parts.size(); ++i) p.Same("tab page element", parts[i].name(), "tabpage");
  for (pugi::xml_node page : Elements(tab, "tabpage")) {
    for (pugi::xml_node row : Elements(page)) p.Same("tab page child", row.name(), "row");
  }
  return p.Result();
}

::testing::AssertionResult CheckAdvancedTabPage(const UiDocument& doc) {
  Problems p;
  const pugi::xml_node page = doc.AdvancedPage();
  if (!page) {
    p.Add("no advanced tab page");
    return p.Result();
  }
  const std::vector<pugi::xml_node> rows = Elements(page);
  if (rows.size() != 7) p.Add("advanced page: expected seven rows, found ", rows.size(), " element(s)");
  // The tables below index rows up to 6, so fewer than seven rows end the check here.
  if (rows.size() < 7) return p.Result();
  for (size_t i = 0; i < rows.size(); ++i) p.Same("advanced page child", rows[i].name(), "row");

  CheckFactor(p, rows[0], "advanced row 1", "40");
  const pugi::xml_node histogram =
      Only(p, Only(p, rows[0], "control", "advanced row 1"), "histogram", "advanced row 1");
  p.Same("histogram name", Attr(histogram, "name"), "AdvancedHistogram");
  p.Same("histogram view", Attr(histogram, "view"), "vtAdvanced");
  p.Same("histogram backgroundColor", Attr(histogram, "backgroundColor"), "FFFFFF");

  // `row` is the 0-based index into `rows`, while messages print it plus one: the entry with row 1
  // is reported as "advanced row 2". The histogram has index 0, the statistics 1, 2, 4 and 5, and
  // the sliders 3 and 6, which together make the seven rows. A change of layout has to keep these
  // numbers in step.
  struct StatisticsRow {
    size_t row;
    const char* caption;
    const char* key;
    const char* color;
    const char* label;
  };
  const StatisticsRow statistics[] = {
      {1, "Text1", "@oruVT.AdvancedTab.HighlightsSpecular", "FF0000", "RedIntegral"},
      {2, "Text3", "@oruVT.AdvancedTab.HighlightsDetail", "0000FF", "BlueIntegral"},
      {4, "Text5", "@oruVT.AdvancedTab.ShadowsPureBlack", "00FF00", "GreenIntegral"},
      {5, "Text7", "@oruVT.AdvancedTab.ShadowsDetail", "CCCC00", "OrangeIntegral"},
  };
  for (const StatisticsRow& s : statistics) {
    const std::string where = "advanced row " + std::to_string(s.row + 1);
    CheckFactor(p, rows[s.row], where, "10");
    const std::vector<pugi::xml_node> controls = Columns(p, rows[s.row], where, "80", "20");
    // Columns has already reported the reason, so the remaining rows are still checked.
    if (controls.size() != 2) continue;
    CheckLabel(p, controls[0], where + " col 1", s.caption, s.key, nullptr);
    // The second column must have a text attribute that is present but empty, together with the
    // colour from the table.
    CheckLabel(p, controls[1], where + " col 2", s.label, "", s.color);
  }

  struct ProtectRow {
    size_t row;
    const char* name;
    const char* key;
  };
  const ProtectRow sliders[] = {
      {3, "slider2adv", "@oruVT.AdvancedTab.SliderProtectHighlights"},
      {6, "slider1adv", "@oruVT.AdvancedTab.SliderProtectShadows"},
  };
  for (const ProtectRow& s : sliders) {
    const std::string where = "advanced row " + std::to_string(s.row + 1);
    CheckFactor(p, rows[s.row], where, "10");
    // The fields not set here keep their defaults: a range of 0 to 100, and no proposed values or
    // gradient.
    SliderExpectation expected;
    expected.name = s.name;
    expected.key = s.key;
    expected.unit = "%";
    const ::testing::AssertionResult slider =
        CheckSlider(Only(p, rows[s.row], "control", where), expected);
    // The slider's problems arrive as one block of indented lines and are added as a single
    // problem under the row's name.
    if (!slider) p.Add(where, ":", slider.message());
  }
  return p.Result();
}

::testing::AssertionResult CheckSlider(pugi::xml_node control, const SliderExpectation& e) {
  Problems p;
  const std::string where = "slider " + e.name;
  const pugi::xml_node slider = Only(p, control, "slider", where);
  // Only has reported the missing slider; going on would add a mismatch for nearly every field.
  if (!slider) return p.Result();
  p.Same(where + " unit", Attr(slider, "unit"), e.unit);

  // The exact sequence of children. The optional parts follow the fixed three, so a slider with a
  // gradient but no proposed values has the gradient as its fourth child.
  std::vector<std::string> order = {"textitem", "minvalue", "maxvalue"};
  if (e.hasProposed) order.insert(order.end(), {"minproposed", "maxproposed"});
  if (e.hasGradient) order.push_back("gradient");
  const std::vector<pugi::xml_node> parts = Elements(slider);
  std::vector<std::string> actual;
  for (pugi::xml_node n : parts) actual.push_back(n.name());
  // Comparing whole lists catches a missing, extra, repeated or swapped child. It is also what
  // reports proposed values or a gradient that the expectation does not mention, as their contents
  // are skipped below.
  if (actual != order) {
    std::string list;
    for (const std::string& name : actual) list += "<" + name + ">";
    p.Add(where, ": children ", list);
  }
  p.Same(where + " name", Attr(slider.child("textitem"), "name"), e.name);
  p.Same(where + " text", Attr(slider.child("textitem"), "text"), e.key);
  // Numbers are compared as text with std::to_string, so "0.0" or "+100" fails where 0 or 100 is
  // expected.
  p.Same(where + " minvalue", Value(slider, "minvalue"), std::to_string(e.minValue));
  p.Same(where + " maxvalue", Value(slider, "maxvalue"), std::to_string(e.maxValue));
  if (e.hasProposed) {
    p.Same(where + " minproposed", Value(slider, "minproposed"), std::to_string(e.minProposed));
    p.Same(where + " maxproposed", Value(slider, "maxproposed"), std::to_string(e.maxProposed));
  }
  if (e.hasGradient) {
    p.Same(where + " gradient start", Value(slider.child("gradient"), "start"), e.gradientStart);
    p.Same(where + " gradient end", Value(slider.child("gradient"), "end"), e.gradientEnd);
  }
  return p.Result();
}

::testing::AssertionResult CheckLabelledCombobox(pugi::xml_node row, const std::string& labelName,
                                                 const std::string& key, const std::string& itemName,
                                                 int items) {
  Problems p;
  // The null factors require both columns to be without a factor attribute.
  const std::vector<pugi::xml_node> controls = Columns(p, row, "combobox row", nullptr, nullptr);
  if (controls.size() != 2) return p.Result();
  CheckLabel(p, controls[0], "combobox row col 1", labelName, key, nullptr);
  const pugi::xml_node combobox = Only(p, controls[1], "combobox", "combobox row col 2");
  p.Same("combobox title", Attr(combobox, "title"), "Select Value");
  const std::vector<pugi::xml_node> choices = Elements(combobox);
  if (int(choices.size()) != items) p.Add("combobox: expected ", items, " items, found ", choices.size());
  // Runs over the items found, not the number expected, so a wrong count does not stop the rest
  // from being checked. The image number follows the position: the third item must show "popupa3",
  // so swapped items are reported.
  for (size_t i = 0; i < choices.size(); ++i) {
    const std::string at = "combobox item " + std::to_string(i + 1);
    p.Same(at + " element", choices[i].name(), "imageitem");
    p.Same(at + " name", Attr(choices[i], "name"), itemName);
    p.Same(at + " image", Attr(choices[i], "image"), "popupa" + std::to_string(i + 1));
  }
  return p.Result();
}

::testing::AssertionResult CheckValueControlsDeclared(const UiDocument& doc,
                                                      const std::vector<std::string>& declared) {
  Problems p;
  const std::vector<std::string> inDocument = doc.ValueControls();
  auto contains = [](const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  // The two loops compare the lists as sets, one direction each, so order does not matter and a
  // name repeated in `declared` does no harm. If a control is renamed in the document alone, both
  // loops report it: the new name as not declared, the old one as not a control.
  for (const std::string& name : inDocument) {
    if (!contains(declared, name)) p.Add("control \"", name, "\" in the document is not declared");
  }
  for (const std::string& name : declared) {
    if (!contains(inDocument, name)) p.Add("declared \"", name, "\" is not a control of the document");
  }
  return p.Result();
}

}  // namespace ipm_test
