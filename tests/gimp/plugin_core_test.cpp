// The GIMP plug-in's pieces that need no editor: the procedures' names and
// menus, and the checks and stored form of the values.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "filter_settings.h"
#include "host/embed/filter_host.h"
#include "procedure_names.h"

namespace {

using ipm::embed::ControlKind;

// The name starts with a fixed prefix, the double colon becomes one hyphen, and a hyphen goes in
// where a new capitalised word begins, all in lower case. In "UVFilter2" the split falls before
// "Filter", and the digit stays with its word.
TEST(ProcedureNames, FollowTheIdentifier) {
  const struct {
    const char* identifier;
    const char* name;
  } cases[] = {
      {"vt2::SkylightFilter", "plug-in-vt2-skylight-filter"},
      {"vt2::ReflectorSoftGold", "plug-in-vt2-reflector-soft-gold"},
      {"vt2::PhotoStylerVaritone", "plug-in-vt2-photo-styler-varitone"},
      {"vt2::UVFilter2", "plug-in-vt2-uv-filter2"},     // an acronym stays one word
      {"vt2::Odd_Name.X", "plug-in-vt2-odd-name-x"},    // punctuation parts words, once
  };
  for (const auto& c : cases) EXPECT_EQ(vtgimp::ProcedureName(c.identifier), c.name) << c.identifier;
}

TEST(ProcedureNames, MenusOpenAtEachColon) {
  // The colon and the space after it turn into one menu separator.
  EXPECT_EQ(vtgimp::MenuPath("Oru Vivetone 2.0: Traditional"), "<Image>/Filters/Oru Vivetone 2.0/Traditional");
  EXPECT_EQ(vtgimp::MenuPath("Oru Vivetone 2.0: Stylizing"), "<Image>/Filters/Oru Vivetone 2.0/Stylizing");
  // A slash or underscore in a category stays text.
  EXPECT_EQ(vtgimp::MenuPath("Light/Shade: In_Out"), "<Image>/Filters/Light|Shade/In__Out");
  // An empty category gives the plain Filters menu with no trailing slash.
  EXPECT_EQ(vtgimp::MenuPath(""), "<Image>/Filters");
  EXPECT_EQ(vtgimp::MenuLabel("Reflector: Soft Gold"), "Reflector: Soft Gold...");
  // Labels keep their colon, unlike paths, but a single underscore would mark a keyboard mnemonic
  // in GTK, so it is doubled to appear as text.
  EXPECT_EQ(vtgimp::MenuLabel("A_B"), "A__B...");
}

// Each test gets its own WhiteNeutralizer filter, created from the modules in IPM_MODULE_DIR, and
// reads the controls it declares.
class FilterSettings : public testing::Test {
 protected:
  static ipm::embed::Filter Create(const char* name) {
    ipm::embed::Result<ipm::embed::Catalog> catalog = ipm::embed::Catalog::Find({IPM_MODULE_DIR});
    EXPECT_TRUE(catalog.Ok()) << catalog.Error().Message();
    ipm::embed::Result<ipm::embed::Filter> filter = catalog->Create(name);
    EXPECT_TRUE(filter.Ok()) << filter.Error().Message();
    return std::move(filter.Value());
  }
  ipm::embed::Filter neutralizer_ = Create("WhiteNeutralizer");
  // Initialised from neutralizer_, so it must stay declared after it.
  const ipm::embed::UiModel& ui_ = neutralizer_.Ui();
};

TEST_F(FilterSettings, DefaultsAreTheDeclaredOnesInDocumentOrder) {
  const vtgimp::FilterSettings defaults = vtgimp::DefaultSettings(ui_);
  ASSERT_EQ(defaults.size(), ui_.controls.size());
  EXPECT_EQ(defaults[0].name, "advancedColor1");
  EXPECT_EQ(defaults[0].kind, ControlKind::kColour);
  EXPECT_DOUBLE_EQ(defaults[0].colour.green, ui_.controls[0].defaultColour->green);
  EXPECT_EQ(defaults[1].name, "slider2val");
  EXPECT_EQ(defaults[1].value, 30);
  // The defaults must also be accepted by the filter itself, not just match the declarations.
  EXPECT_TRUE(vtgimp::ApplySettings(neutralizer_, defaults).Ok());
}

TEST_F(FilterSettings, ValuesAreCheckedAgainstTheControl) {
  const ipm::embed::ControlInfo& colour = *ui_.Find("advancedColor1");
  const ipm::embed::ControlInfo& slider = *ui_.Find("slider2val");
  // An empty string means the value is accepted; otherwise the text says what is wrong. Both ends
  // of 0..100 are allowed.
  EXPECT_EQ(vtgimp::CheckValue(slider, 0), "");
  EXPECT_EQ(vtgimp::CheckValue(slider, 100), "");
  EXPECT_NE(vtgimp::CheckValue(slider, 101).find("101 is outside 0..100"), std::string::npos);
  EXPECT_NE(vtgimp::CheckValue(slider, -1).find("slider2val"), std::string::npos);
  // The low 32 bits of 2^40 are zero, so a check that narrowed the value first would see 0 and
  // accept it.
  EXPECT_NE(vtgimp::CheckValue(slider, int64_t(1) << 40).find("outside"), std::string::npos);
  // The kind is checked as well: a colour control refuses a number, and further down a slider
  // refuses a colour.
  EXPECT_NE(vtgimp::CheckValue(colour, 1), "");
  EXPECT_EQ(vtgimp::CheckColour(colour, {0, 0.5, 1}), "");
  EXPECT_NE(vtgimp::CheckColour(colour, {0, 1.5, 1}), "");
  EXPECT_NE(vtgimp::CheckColour(colour, {-0.0001, 0, 0}), "");
  EXPECT_NE(vtgimp::CheckColour(slider, {0, 0, 0}), "");
}

TEST_F(FilterSettings, StoredValuesReadBackExactly) {
  vtgimp::FilterSettings chosen = vtgimp::DefaultSettings(ui_);
  // 235 / 255 and 1 / 3 have no finite binary or decimal form, so the exact comparison below holds
  // only if the text carries enough digits.
  chosen[0].colour = {235 / 255.0, 0.1, 1.0 / 3};
  chosen[2].value = 77;
  const std::string text = vtgimp::SettingsText(chosen);
  // Numbers keep their "C" form whatever the locale (a decimal comma would
  // not read back).
  const char* before = std::setlocale(LC_NUMERIC, nullptr);
  // Copied, because a later setlocale call may overwrite the string the pointer refers to.
  const std::string saved = before ? before : "C";
  // Where this locale is not installed, the call returns null and changes nothing; the same checks
  // then run in the current locale.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  EXPECT_EQ(vtgimp::SettingsText(chosen), text);
  const vtgimp::FilterSettings read = vtgimp::ReadSettingsText(text, ui_);
  // Restored before the first ASSERT, which could leave the test early and pass the changed locale
  // on to later tests.
  std::setlocale(LC_NUMERIC, saved.c_str());
  ASSERT_EQ(read.size(), chosen.size());
  EXPECT_EQ(read[0].colour.red, chosen[0].colour.red);
  EXPECT_EQ(read[0].colour.blue, chosen[0].colour.blue);
  EXPECT_EQ(read[2].value, 77);
}

// Each entry is a complete stored text of its own, so one bad line is tested at a time. Reading
// must neither fail nor keep part of the value, such as the 12 of "12abc".
TEST_F(FilterSettings, StoredValuesThatDoNotFitFallBackToTheDefaults) {
  const vtgimp::FilterSettings defaults = vtgimp::DefaultSettings(ui_);
  const char* stored[] = {
      "slider2val=101",            // out of range
      "slider2val=-5",
      "slider2val=12abc",          // not a whole number
      "slider2val=",
      "slider2val=99999999999999", // does not fit
      "slider2val=0.5 0.5 0.5",    // a colour for a slider
      "advancedColor1=40",         // a number for a colour
      "advancedColor1=0.5 2 0.5",  // a component out of range
      "advancedColor1=0.5 0.5",
      "advancedColor1=0.5 0.5 0.5 0.5",
      "nosuchcontrol=3",
      "no equals sign at all",
  };
  for (const char* text : stored) {
    const vtgimp::FilterSettings read = vtgimp::ReadSettingsText(text, ui_);
    // Every setting is compared, not only the one named, so a bad line may not disturb its
    // neighbours either.
    for (std::size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(read[i].value, defaults[i].value) << text;
      EXPECT_EQ(read[i].colour.green, defaults[i].colour.green) << text;
    }
  }
  // A good line still counts beside a bad one.
  EXPECT_EQ(vtgimp::ReadSettingsText("slider2val=300\nslider1val=12\n", ui_)[2].value, 12);
}

}  // namespace
