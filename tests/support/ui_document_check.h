// Checks of a filter's UI description document shared by the filters' tests:
// the text form, the frame every document has (logo, title, tab control), the
// advanced tab page of the filters that show the clipping statistics, single
// widgets of a basic page, and that every value-carrying control is declared.
//
// Each check returns a gtest AssertionResult naming every problem it found:
//   ipm_test::UiDocument doc(documentText);
//   EXPECT_TRUE(ipm_test::CheckDocumentText(documentText));
//   EXPECT_TRUE(ipm_test::CheckDocumentFrame(doc, "Graduated Orange", true));
//   EXPECT_TRUE(ipm_test::CheckAdvancedTabPage(doc));
//   EXPECT_TRUE(ipm_test::CheckSlider(doc.BasicRow(1).child("control"), {...}));
//   EXPECT_TRUE(ipm_test::CheckValueControlsDeclared(doc, declaredNames));
#pragma once

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

namespace ipm_test {

class UiDocument {
 public:
  explicit UiDocument(const char* text);

  bool Parsed() const { return parsed_; }
  const std::string& ParseError() const { return parseError_; }

  pugi::xml_node Description() const;   // ipm/uidescription
  pugi::xml_node Tab() const;           // the tab of the third frame row
  pugi::xml_node BasicPage() const;     // first tabpage
  pugi::xml_node AdvancedPage() const;  // second tabpage, or null
  // Row `index` (0-based) of the basic page, or null.
  pugi::xml_node BasicRow(int index) const;

  // Names of the controls that carry a value, in document order, each once:
  // sliders, combobox items and colour pickers.
  std::vector<std::string> ValueControls() const;

 private:
  pugi::xml_document xml_;
  bool parsed_ = false;
  std::string parseError_;
};

// The text itself: the XML declaration with version 1.0 and UTF-8 first,
// lines separated by single line feeds, no more than one element begun per
// line, well-formed with exactly one uidescription.
::testing::AssertionResult CheckDocumentText(const char* text);

// The frame: root and uidescription attributes, the logo row, the title row
// and the tab row with its tab control and pages; nothing after the tab row.
::testing::AssertionResult CheckDocumentFrame(const UiDocument& doc, const std::string& displayName,
                                              bool hasAdvancedTab);

// The advanced tab page: histogram, the four statistics labels with their
// colours and captions, the two protect sliders, rows and factors.
::testing::AssertionResult CheckAdvancedTabPage(const UiDocument& doc);

struct SliderExpectation {
  std::string name;  // textitem name, "slider1val"
  std::string key;   // textitem text, "@oruVT.PhotoStylerVaritone.slider1"
  std::string unit;  // "%" or "\xC2\xB0"
  int minValue = 0;
  int maxValue = 100;
  bool hasProposed = false;
  int minProposed = 0;
  int maxProposed = 0;
  bool hasGradient = false;
  std::string gradientStart;
  std::string gradientEnd;
};

// `control` is the control element that holds the slider.
::testing::AssertionResult CheckSlider(pugi::xml_node control, const SliderExpectation& expected);

// A row of two columns without factor: a label carrying the key, then a
// combobox ("Select Value") with `items` image items named `itemName` showing
// "popupa1".."popupa<items>".
::testing::AssertionResult CheckLabelledCombobox(pugi::xml_node row, const std::string& labelName,
                                                 const std::string& key, const std::string& itemName,
                                                 int items);

// Every value-carrying control of the document occurs in `declared` (the
// names the filter passed to its parameter defaults), and every declared name
// occurs in the document.
::testing::AssertionResult CheckValueControlsDeclared(const UiDocument& doc,
                                                      const std::vector<std::string>& declared);

}  // namespace ipm_test
