// The Photo Styler Varitone's UI document: the frame, the advanced tab page
// shared with the other filters that show the clipping statistics, its own
// basic page, and that every value-carrying control is declared. Also shows
// that the shared checks catch broken documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/ui/ui_document.h"
#include "tests/support/filter_harness.h"
#include "tests/support/ui_document_check.h"

namespace {

// Reads the UI document a filter instance hands out and tests it twice over: that the real text
// passes the shared checks, and that damaged copies fail them. The text is checked raw for its
// layout and parsed into a UiDocument for the frame, tab pages, rows and controls. One test also
// compares the document with the host's records, which hold the parameters the filter declared and
// those Prepare read. The damaged copies are made one edit at a time from the untouched text, so
// each failure belongs to a single change.
constexpr const char* kIdentifier = "vt2::PhotoStylerVaritone";
constexpr const char* kDisplayName = "Photo Styler: Varitone";

const char* Document(ipmtest::FilterHarness& f) {
  const char* document = nullptr;
  EXPECT_EQ(f.Instance().GetUserInterface(&document), 0);
  return document;
}

TEST(PhotoStylerDocument, IsTheModulesStaticDocument) {
  ipmtest::FilterHarness f(kIdentifier);
  // Both sides are character pointers, so this compares addresses: the filter must hand out the
  // module's own buffer, and an equal copy of the text would fail.
  EXPECT_EQ(Document(f), ipm::kModuleUiDocument);
}

TEST(PhotoStylerDocument, FrameAndAdvancedTab) {
  ipmtest::FilterHarness f(kIdentifier);
  const char* text = Document(f);
  EXPECT_TRUE(ipm_test::CheckDocumentText(text));
  const ipm_test::UiDocument doc(text);
  EXPECT_TRUE(ipm_test::CheckDocumentFrame(doc, kDisplayName, true));
  EXPECT_TRUE(ipm_test::CheckAdvancedTabPage(doc));
}

TEST(PhotoStylerDocument, BasicPageHasTheStyleSelectorAndTheStrengthSlider) {
  ipmtest::FilterHarness f(kIdentifier);
  const ipm_test::UiDocument doc(Document(f));
  // Rows count from 0, so a missing row 2 limits the page to the two rows checked below.
  EXPECT_FALSE(doc.BasicRow(2));
  EXPECT_TRUE(ipm_test::CheckLabelledCombobox(doc.BasicRow(0), "popupLabel",
                                              "@oruVT.PhotoStylerVaritone.slider2", "popup", 7));
  ipm_test::SliderExpectation strength;
  strength.name = "slider1val";
  strength.key = "@oruVT.PhotoStylerVaritone.slider1";
  strength.unit = "%";
  strength.hasProposed = true;
  strength.minProposed = 20;
  // The upper proposed value equals the default of 90 that the filter declares for this slider.
  strength.maxProposed = 90;
  EXPECT_TRUE(ipm_test::CheckSlider(doc.BasicRow(1).child("control"), strength));
}

// Every control with a value is declared, and every control Prepare reads
// is in the document.
TEST(PhotoStylerDocument, ValueControlsAreDeclaredAndRead) {
  ipmtest::FilterHarness f(kIdentifier);
  const ipm_test::UiDocument doc(Document(f));
  std::vector<std::string> declared;
  for (const ipm::host::ParameterDeclaration& d : f.Host().Declarations()) declared.push_back(d.name);
  EXPECT_TRUE(ipm_test::CheckValueControlsDeclared(doc, declared));
  // The host has reads to report only once Prepare has run, so this must come before the loop over
  // Reads.
  ASSERT_EQ(f.Prepare(), 0);
  const std::vector<std::string> controls = doc.ValueControls();
  for (const std::string& read : f.Host().Reads()) {
    EXPECT_NE(std::find(controls.begin(), controls.end(), read), controls.end()) << read;
  }
}

// The shared checks must notice a broken document: each mutation of this
// filter's own document makes the named check fail.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // Only the first match is replaced, so a pattern that occurs several times must carry enough
  // context to hit the intended place. A pattern that is not found is reported by name, which
  // tells an outdated mutation from a check that missed the damage. An empty replacement deletes
  // the match.
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

struct Mutation {
  const char* what;
  std::string from, to;
};

TEST(PhotoStylerDocument, ChecksCatchBrokenDocuments) {
  ipmtest::FilterHarness f(kIdentifier);
  const std::string text = Document(f);
  const Mutation frame[] = {
      {"title not the display name", "text=\"Photo Styler: Varitone\"", "text=\"Photo Styler\""},
      {"wrong help page", "oruvt/index.htm", "oruvt/help.htm"},
      {"logo resized", "width=\"129\"", "width=\"128\""},
      {"advanced caption missing", "<textitem name=\"AdvancedTab\" text=\"@oruVT.Tab.Advanced\"/>", ""},
  };
  for (const Mutation& m : frame) {
    // The edited string is a temporary that lives until the end of the full expression, so its
    // characters stay valid while the check runs.
    EXPECT_FALSE(ipm_test::CheckDocumentFrame(ipm_test::UiDocument(Replaced(text, m.from, m.to).c_str()),
                                              kDisplayName, true))
        << m.what;
  }
  // The slider range entry carries the closing tags up to the end of the tab control because a
  // bare maxvalue of 100 could match an earlier slider first.
  const Mutation advanced[] = {
      {"histogram row factor", "<row factor=\"40\">", "<row factor=\"50\">"},
      {"shadow detail colour", "color=\"CCCC00\"", "color=\"CCCC01\""},
      {"column factor", "<col factor=\"80\">", "<col factor=\"70\">"},
      {"slider key", "SliderProtectShadows", "SliderProtectShade"},
      {"slider range", "<maxvalue>100</maxvalue>\n</slider>\n</control>\n</row>\n</tabpage>\n</tab>",
       "<maxvalue>99</maxvalue>\n</slider>\n</control>\n</row>\n</tabpage>\n</tab>"},
      {"histogram view", "vtAdvanced", "vtBasic"},
  };
  for (const Mutation& m : advanced) {
    EXPECT_FALSE(ipm_test::CheckAdvancedTabPage(ipm_test::UiDocument(Replaced(text, m.from, m.to).c_str())))
        << m.what;
  }
  // The raw text rules are broken one by one: a carriage return before the root tag, no line break
  // after it, and no closing tag.
  EXPECT_FALSE(ipm_test::CheckDocumentText(Replaced(text, "\n<ipm>", "\r\n<ipm>").c_str()));
  EXPECT_FALSE(ipm_test::CheckDocumentText(Replaced(text, "<ipm>\n", "<ipm>").c_str()));
  EXPECT_FALSE(ipm_test::CheckDocumentText(Replaced(text, "</ipm>", "").c_str()));
  // Here the document is intact and the list is short: slider2adv is left out, so one value
  // control counts as undeclared.
  EXPECT_FALSE(ipm_test::CheckValueControlsDeclared(ipm_test::UiDocument(text.c_str()),
                                                    {"slider1val", "popup", "slider1adv"}));
}

}  // namespace
