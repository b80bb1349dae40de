// The host's texts for the filters, over every filter the build made: every
// text key of every UI document has a text, and so has every control, item,
// angle control, statistic and filter what the host adds about it; a key
// without a text shows the key itself.
#include <gtest/gtest.h>

#include <set>

#include "host/embed/filter_host.h"
#include "host/embed/names.h"

namespace {

using ipm::embed::Catalog;
using ipm::embed::ControlInfo;
using ipm::embed::ShownText;

TEST(UiTexts, EveryKeyOfEveryDocumentAndEveryControlHasItsTexts) {
  const auto catalog = Catalog::Find({IPM_MODULE_DIR});
  ASSERT_TRUE(catalog.Ok()) << catalog.Error().Message();
  ASSERT_EQ(catalog->Filters().size(), 6u);
  for (const ipm::embed::FilterInfo& info : catalog->Filters()) {
    SCOPED_TRACE(info.identifier);
    EXPECT_FALSE(info.description.empty());
    const auto filter = catalog->Create(info.identifier);
    ASSERT_TRUE(filter.Ok()) << filter.Error().Message();
    const ipm::embed::UiModel& ui = filter->Ui();

    // Ends with the '@' that marks a key, so attributes holding plain text are not found.
    const std::string attribute = "text=\"@";
    for (std::size_t at = ui.document.find(attribute); at != std::string::npos; at = ui.document.find(attribute, at + 1)) {
      // Steps back one character to keep the '@' in the key: the attribute text="@oruVT.Tab.Basic"
      // gives "@oruVT.Tab.Basic", up to the closing quote.
      const std::size_t start = at + attribute.size() - 1;
      const std::string key = ui.document.substr(start, ui.document.find('"', start) - start);
      // ShownText hands back the key itself when it has no text, so getting something different
      // proves there is one.
      EXPECT_NE(ShownText(key), key) << "no text for " << key;
    }
    // Searching backwards from position 0 looks at the first character only: the result is 0 for a
    // caption that is still a bare key.
    for (const ipm::embed::TabInfo& tab : ui.tabs) EXPECT_NE(tab.caption.rfind('@', 0), 0u) << tab.name;
    // Collected anew for each filter, so two filters may share an alias but two controls of one
    // filter may not.
    std::set<std::string> aliases;
    for (const ControlInfo& control : ui.controls) {
      SCOPED_TRACE(control.name);
      EXPECT_NE(control.caption, control.captionKey);
      EXPECT_FALSE(control.help.empty());
      EXPECT_TRUE(aliases.insert(control.alias).second) << "alias \"" << control.alias << "\" twice";
      EXPECT_EQ(control.alias, ipm::embed::NameKey(control.caption));
      // The two bytes are the degree sign in UTF-8.
      EXPECT_EQ(control.unit == "\xC2\xB0", !control.angles.empty()) << "angles for exactly the angle controls";
      // Fatal, because the loop below uses one index for both lists.
      ASSERT_EQ(control.itemNames.size(), control.itemPictures.size());
      for (std::size_t i = 0; i < control.itemNames.size(); ++i) EXPECT_NE(control.itemNames[i], control.itemPictures[i]);
    }
    const bool advanced = !ui.histogramName.empty();
    // A filter whose document names a histogram has exactly four statistics; the others have none.
    EXPECT_EQ(ui.statistics.size(), advanced ? 4u : 0u);
    for (const ipm::embed::StatisticLabel& statistic : ui.statistics) {
      EXPECT_NE(statistic.caption.rfind('@', 0), 0u) << statistic.label;
      EXPECT_FALSE(statistic.meaning.empty()) << statistic.label;
    }
  }
}

TEST(UiTexts, AKeyWithoutATextShowsTheKeyAndOtherTextsStandAsTheyAre) {
  EXPECT_EQ(ShownText("@oruVT.Tab.Basic"), "Basic");
  EXPECT_EQ(ShownText("@oruVT.NoSuchFilter.slider1"), "@oruVT.NoSuchFilter.slider1");
  EXPECT_EQ(ShownText("Skylight Filter"), "Skylight Filter");
  EXPECT_EQ(ShownText(""), "");
}

TEST(UiTexts, NamesAsTypedAndTheNearestOnes) {
  // Letters become lower case, a run of other characters becomes one hyphen, and none stays at
  // either end: the space and bracket in "highlights (clipped" give a single hyphen, and "--"
  // leaves nothing.
  const std::pair<const char*, const char*> keys[] = {
      {"Light direction", "light-direction"}, {"VIVID_WARM", "vivid-warm"},  {" Yellow-green ", "yellow-green"},
      {"Specular highlights (clipped white)", "specular-highlights-clipped-white"}, {"--", ""},
  };
  for (const auto& [text, key] : keys) EXPECT_EQ(ipm::embed::NameKey(text), key) << text;
  const std::vector<std::string> names = {"strength", "light-direction", "position", "transition"};
  // Two swapped letters and a capital still find the name; in the next check a shortened name
  // does.
  EXPECT_EQ(ipm::embed::NearestNames("Strenght", names), std::vector<std::string>{"strength"});
  EXPECT_EQ(ipm::embed::NearestNames("light-dir", names), std::vector<std::string>{"light-direction"});
  EXPECT_TRUE(ipm::embed::NearestNames("nope", names).empty());
  EXPECT_TRUE(ipm::embed::NearestNames("x", names).empty()) << "one letter is near everything";
}

}  // namespace
