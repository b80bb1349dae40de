// Every filter's control table (kControls) against the UI document its
// module hands out: the frame, the advanced tab where there is one, the
// basic page row by row, and every control of the table in the document
// with its name, kind, text key, unit, range, proposed range and item count,
// and no value-carrying control of the document missing from the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "filters/foliage/foliage.h"
#include "filters/graduated_orange/graduated_orange.h"
#include "filters/photo_styler_varitone/photo_styler_varitone.h"
#include "filters/reflector_soft_gold/reflector_soft_gold.h"
#include "filters/skylight_filter/skylight_filter.h"
#include "filters/white_neutralizer/white_neutralizer.h"
#include "tests/support/ui_document_check.h"

namespace {

// A control as the table states it, whatever the filter.
struct Stated {
  std::string name;
  ipm::ControlKind kind;
  std::string key, unit;
  ipm::ValueRange range;
  bool hasProposed;
  ipm::ValueRange proposed;
};

template <class Filter>
std::vector<Stated> TableOf() {
  std::vector<Stated> table;
  for (const ipm::Control<Filter>& c : Filter::kControls) {
    table.push_back({c.name, c.kind, c.textKey, c.unit, c.range, c.hasProposed, c.proposed});
  }
  return table;
}

// One row of the basic page, top to bottom: the control it shows and, for
// sliders drawn with one, the gradient.
struct Row {
  std::string control;
  std::string gradientStart = "", gradientEnd = "";
};

struct FilterCase {
  std::string displayName;
  bool hasAdvancedTab;
  std::string documentFile;
  std::vector<Stated> table;
  std::vector<Row> basicRows;
};

const FilterCase kFilters[] = {
    {"Reflector: Soft Gold", ReflectorSoftGold::kHasAdvancedTab, REFLECTOR_SOFT_GOLD_DOCUMENT,
     TableOf<ReflectorSoftGold>(),
     {{"slider4val", "000000", "ffffff"}, {"slider3val"}, {"slider2val"}, {"slider1val"}}},
    {"Photo Styler: Varitone", PhotoStylerVaritone::kHasAdvancedTab, PHOTO_STYLER_VARITONE_DOCUMENT,
     TableOf<PhotoStylerVaritone>(), {{"popup"}, {"slider1val"}}},
    {"Graduated Orange", GraduatedOrange::kHasAdvancedTab, GRADUATED_ORANGE_DOCUMENT, TableOf<GraduatedOrange>(),
     {{"popup"}, {"slider4val", "ffffff", "000000"}, {"slider3val"}, {"slider2val"}, {"slider1val"}}},
    {"Foliage", Foliage::kHasAdvancedTab, FOLIAGE_DOCUMENT, TableOf<Foliage>(),
     {{"popup"}, {"slider1val", "ffffff", "000000"}}},
    {"Skylight Filter", SkylightFilter::kHasAdvancedTab, SKYLIGHT_FILTER_DOCUMENT, TableOf<SkylightFilter>(),
     {{"slider1val"}}},
    {"White Neutralizer", WhiteNeutralizer::kHasAdvancedTab, WHITE_NEUTRALIZER_DOCUMENT,
     TableOf<WhiteNeutralizer>(), {{"advancedColor1"}, {"slider2val"}, {"slider1val"}}},
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const Stated* Find(const std::vector<Stated>& table, const std::string& name) {
  for (const Stated& c : table) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

ipm_test::SliderExpectation SliderOf(const Stated& c, const Row* row) {
  ipm_test::SliderExpectation e;
  e.name = c.name;
  e.key = c.key;
  e.unit = c.unit;
  e.minValue = c.range.min;
  e.maxValue = c.range.max;
  e.hasProposed = c.hasProposed;
  e.minProposed = c.proposed.min;
  e.maxProposed = c.proposed.max;
  if (row != nullptr && !row->gradientStart.empty()) {
    e.hasGradient = true;
    e.gradientStart = row->gradientStart;
    e.gradientEnd = row->gradientEnd;
  }
  return e;
}

// The control element of the slider named `name` anywhere in the document.
pugi::xml_node SliderControl(const ipm_test::UiDocument& doc, const std::string& name) {
  return doc.Description()
      .find_node([&](pugi::xml_node n) {
        return std::string(n.name()) == "slider" &&
               std::string(n.child("textitem").attribute("name").value()) == name;
      })
      .parent();
}

// A row of two columns without factor: the label "Color" with the picker's
// caption key, then the picker with its eyedropper.
::testing::AssertionResult IsLabelledColorPicker(pugi::xml_node row, const Stated& c) {
  const pugi::xml_node label = row.child("col");
  const pugi::xml_node picker = label.next_sibling("col");
  const pugi::xml_node caption = label.child("control").child("label").child("textitem");
  const pugi::xml_node colorpicker = picker.child("control").child("colorpicker");
  if (label.attribute("factor") || picker.attribute("factor") || picker.next_sibling() ||
      std::string(caption.attribute("name").value()) != "Color" ||
      caption.attribute("text").value() != c.key ||
      colorpicker.attribute("name").value() != c.name ||
      std::string(colorpicker.attribute("eyedropper").value()) != "true") {
    return ::testing::AssertionFailure() << "the colour row of " << c.name << " is not as stated";
  }
  return ::testing::AssertionSuccess();
}

TEST(ControlTables, HoldAgainstTheirDocuments) {
  for (const FilterCase& f : kFilters) {
    SCOPED_TRACE(f.displayName);
    const std::string text = ReadFile(f.documentFile);
    ASSERT_FALSE(text.empty()) << f.documentFile;
    EXPECT_TRUE(ipm_test::CheckDocumentText(text.c_str()));
    const ipm_test::UiDocument doc(text.c_str());
    ASSERT_TRUE(doc.Parsed()) << doc.ParseError();
    EXPECT_TRUE(ipm_test::CheckDocumentFrame(doc, f.displayName, f.hasAdvancedTab));
    if (f.hasAdvancedTab) {
      EXPECT_TRUE(ipm_test::CheckAdvancedTabPage(doc));
    } else {
      EXPECT_TRUE(doc.AdvancedPage().empty());
    }

    for (size_t i = 0; i < f.basicRows.size(); ++i) {
      const Row& row = f.basicRows[i];
      const Stated* c = Find(f.table, row.control);
      ASSERT_NE(c, nullptr) << row.control << " is in no table";
      const pugi::xml_node node = doc.BasicRow(int(i));
      switch (c->kind) {
        case ipm::ControlKind::kSlider:
          EXPECT_TRUE(ipm_test::CheckSlider(node.child("control"), SliderOf(*c, &row))) << "row " << i;
          break;
        case ipm::ControlKind::kPopup:
          EXPECT_TRUE(ipm_test::CheckLabelledCombobox(node, "popupLabel", c->key, c->name, c->range.max + 1));
          EXPECT_EQ(c->range.min, 0);
          break;
        case ipm::ControlKind::kColor:
          EXPECT_TRUE(IsLabelledColorPicker(node, *c));
          break;
      }
    }
    EXPECT_FALSE(doc.BasicRow(int(f.basicRows.size()))) << f.basicRows.size() << " rows only";

    // The sliders of the table beyond the basic page (the advanced tab's),
    // each as the table states it; and the document's value-carrying
    // controls are the table's.
    std::vector<std::string> names;
    for (const Stated& c : f.table) {
      names.push_back(c.name);
      const bool onBasicPage = std::any_of(f.basicRows.begin(), f.basicRows.end(),
                                           [&](const Row& row) { return row.control == c.name; });
      if (c.kind == ipm::ControlKind::kSlider && !onBasicPage) {
        EXPECT_TRUE(ipm_test::CheckSlider(SliderControl(doc, c.name), SliderOf(c, nullptr)));
      }
    }
    EXPECT_TRUE(ipm_test::CheckValueControlsDeclared(doc, names));
  }
}

}  // namespace
