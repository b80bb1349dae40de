// A run's settings kept and taken back: presets saved and applied (text
// and JSON), and the output's XMP record read back by --settings-from, each
// giving the same output file; the record merged into the input's XMP.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "test_pictures.h"
#include "test_support.h"

namespace ipmtest {
namespace {

using ::testing::HasSubstr;

struct KeptSettings {
  const char* filter;
  // These words carry their own --set flags, while `overriding` is a bare name=value that the test
  // puts a flag before.
  std::vector<std::string> settings;  // --set ... of the first run
  const char* preset;                 // the saved preset's name (its form by the extension)
  std::string overriding;             // a --set that must win over the preset
};

// The overriding value replaces one of the first run's in three rows (slider1val 55 by 70, popup 2
// by 6, #A0B0C0 by white); in the WhiteNeutralizer row saved as JSON it sets a slider the first
// run left alone. It has to change the output, or the test's last check fails.
const KeptSettings kKept[] = {
    {"PhotoStylerVaritone", {"--set", "popup=4", "--set", "slider1val=55"}, "look.txt", "slider1val=70"},
    {"PhotoStylerVaritone", {"--set", "popup=2", "--set", "slider2adv=30"}, "look.json", "popup=6"},
    // A colour that is no level of 255: the value itself must come back.
    {"WhiteNeutralizer", {"--set", "advancedColor1=0.3,0.55,0.7071", "--set", "slider2val=45"}, "neutral.json",
     "slider1val=20"},
    {"WhiteNeutralizer", {"--set", "advancedColor1=#A0B0C0"}, "neutral.preset", "advancedColor1=1,1,1"},
};

// Keeps the order of `more`, which matters when a --set follows a preset or another --set of the
// same name.
std::vector<std::string> Apply(const std::string& filter, const std::string& input, const std::string& output,
                               const std::vector<std::string>& more) {
  std::vector<std::string> arguments = {"apply", filter, input, output};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// For each row, one run makes both the reference file and the preset; later runs on the same input
// must reproduce that file from the preset alone and from its own XMP record. Whole files are
// compared, so the embedded record has to match as well as the pixels.
TEST(Settings, PresetsAndTheXmpRecordGiveTheSameOutputAgain) {
  for (const KeptSettings& kept : kKept) {
    SCOPED_TRACE(std::string(kept.filter) + " " + kept.preset);
    ScratchFolder folder;
    const std::string input = folder / "in.jpg";
    SavePicture(SamplePicture({3, 8, false}), input);
    const std::string preset = folder / kept.preset;
    // Works on a copy, so that kept.settings stays free of --save-preset for the direct run below.
    std::vector<std::string> saving = kept.settings;
    saving.insert(saving.end(), {"--save-preset", preset});
    ASSERT_EQ(RunIpmhost(Apply(kept.filter, input, folder / "first.jpg", saving)).status, 0);
    const std::string first = ReadFileBytes(folder / "first.jpg");

    ASSERT_EQ(RunIpmhost(Apply(kept.filter, input, folder / "preset.jpg", {"--preset", preset})).status, 0);
    EXPECT_EQ(ReadFileBytes(folder / "preset.jpg"), first);
    const ProgramRun recorded =
        RunIpmhost(Apply(kept.filter, input, folder / "recorded.jpg", {"--settings-from", folder / "first.jpg"}));
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    EXPECT_EQ(ReadFileBytes(folder / "recorded.jpg"), first);

    // --set after a preset wins, as if given alone after the first run's.
    std::vector<std::string> direct = kept.settings;
    // In the first row this run gets slider1val=55 and then slider1val=70, and the later one must
    // count.
    direct.insert(direct.end(), {"--set", kept.overriding});
    ASSERT_EQ(RunIpmhost(Apply(kept.filter, input, folder / "direct.jpg", direct)).status, 0);
    ASSERT_EQ(RunIpmhost(Apply(kept.filter, input, folder / "over.jpg", {"--preset", preset, "--set", kept.overriding}))
                  .status,
              0);
    EXPECT_EQ(ReadFileBytes(folder / "over.jpg"), ReadFileBytes(folder / "direct.jpg"));
    // Without this check, a program that ignored the override in both runs would pass.
    EXPECT_NE(ReadFileBytes(folder / "over.jpg"), first);
  }
}

// Two loosely written presets must filter like the plain --set run. The JSON colour is #FFEBA0 as
// fractions: 0xEB is 235 and 235 / 255 = 0.92156862745098; 0xA0 is 160 and 160 / 255 =
// 0.627450980392157.
TEST(Settings, PresetsReadCommentsBlanksAndEveryValueForm) {
  ScratchFolder folder;
  const std::string input = folder / "in.png";
  SavePicture(SamplePicture({3, 8, false}), input);
  // Starts with a UTF-8 byte order mark, ends its lines with CR LF, takes both ':' and '=' after a
  // name, and has no newline at the end.
  WriteFileBytes(folder / "hand.txt",
                 "\xEF\xBB\xBF# warm, by hand\r\n\r\n  filter: white neutralizer\r\n"
                 "advancedColor1 = #FFEBA0\r\n  slider2val=45  \r\n# the end");
  // The controls come before the filter they belong to, and a number is given as a string.
  WriteFileBytes(folder / "hand.json",
                 "{ \"controls\": {\"advancedColor1\": [1.0, 0.92156862745098, 0.627450980392157],\n"
                 "  \"slider2val\": \"45\"}, \"filter\": \"vt2::WhiteNeutralizer\" }\n");
  ASSERT_EQ(RunIpmhost(Apply("WhiteNeutralizer", input, folder / "set.png",
                             {"--set", "advancedColor1=#FFEBA0", "--set", "slider2val=45"}))
                .status,
            0);
  for (const char* preset : {"hand.txt", "hand.json"}) {
    const ProgramRun run = RunIpmhost(Apply("WhiteNeutralizer", input, folder / "preset.png", {"--preset", folder / preset}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(BandSamples(LoadPicture(folder / "preset.png"), 2), BandSamples(LoadPicture(folder / "set.png"), 2))
        << preset;
  }
}

// RDF is the default namespace here, so its elements have no prefix, and the value holds an
// escaped ampersand: a merge that went by prefixes or lost the escaping would show.
const char kForeignXmp[] =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><RDF xmlns=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\" dc:format=\"ipmhost-test &amp; co\"/>"
    "</RDF></x:xmpmeta><?xpacket end=\"w\"?>";

// Overlapping matches count too, as the search moves on by one character: "aa" is in "aaa" twice.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The files form a chain: in.tif carries the foreign packet, once.tif adds a record to it, and
// twice.tif is made from once.tif and must replace that record. Later steps use in.tif and
// once.tif again, so their order matters.
TEST(Settings, TheRecordJoinsTheInputsXmpAndReplacesAnEarlierOne) {
  ScratchFolder folder;
  vips::VImage picture = SamplePicture({3, 8, false}).copy();
  // libvips takes its own copy of the bytes; strlen leaves out the closing NUL.
  vips_image_set_blob_copy(picture.get_image(), "xmp-data", kForeignXmp, std::strlen(kForeignXmp));
  SavePicture(picture, folder / "in.tif");
  ASSERT_EQ(RunIpmhost(Apply("SkylightFilter", folder / "in.tif", folder / "once.tif", {"--set", "slider1val=60"})).status, 0);
  ASSERT_EQ(RunIpmhost(Apply("SkylightFilter", folder / "once.tif", folder / "twice.tif", {"--set", "slider1val=7"})).status, 0);
  const std::string xmp = BlobField(LoadPicture(folder / "twice.tif"), "xmp-data");
  EXPECT_THAT(xmp, HasSubstr("dc:format=\"ipmhost-test &amp; co\""));
  EXPECT_EQ(Count(xmp, "<ipmhost:Identifier>vt2::SkylightFilter</ipmhost:Identifier>"), 1u) << xmp;
  EXPECT_THAT(xmp, HasSubstr("<rdf:li>slider1val=7</rdf:li>"));
  // The earlier run's slider1val=60 must be gone, not just joined by the 7.
  EXPECT_EQ(Count(xmp, "slider1val="), 1u) << xmp;

  // A slider, a pop-up and a colour in one record, from a PNG.
  const ProgramRun fake = RunIpmhost(Apply(FakePaintModule(), folder / "in.tif", folder / "fake.png", {"--set", "popup=1", "--set", "slider1val=-3", "--set", "advancedColor1=0.25,0.5,1"}));
  ASSERT_EQ(fake.status, 0) << fake.err;
  // This run gets no --set, so its file can match only if the record brings back the negative and
  // the fractional values exactly.
  const ProgramRun back = RunIpmhost(
      Apply(FakePaintModule(), folder / "in.tif", folder / "back.png", {"--settings-from", folder / "fake.png"}));
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(ReadFileBytes(folder / "back.png"), ReadFileBytes(folder / "fake.png"));

  // A record another program wrote out again in its own way (the names as
  // attributes, other prefixes) still reads.
  const std::string rewritten =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><r:RDF xmlns:r=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<r:Description xmlns:v=\"urn:oru-vivetone:ipmhost:1\" v:Filter=\"Skylight Filter\" "
      "v:Identifier=\"vt2::SkylightFilter\"><v:Settings><r:Seq><r:li> slider1val=60 </r:li></r:Seq>"
      "</v:Settings></r:Description></r:RDF></x:xmpmeta>";
  vips_image_set_blob_copy(picture.get_image(), "xmp-data", rewritten.data(), rewritten.size());
  SavePicture(picture, folder / "rewritten.tif");
  ASSERT_EQ(RunIpmhost(Apply("SkylightFilter", folder / "in.tif", folder / "again.tif",
                             {"--settings-from", folder / "rewritten.tif"}))
                .status,
            0);
  // once.tif was made from the same input with slider1val=60, the value that the rewritten record
  // holds between blanks.
  EXPECT_EQ(BandSamples(LoadPicture(folder / "again.tif"), 2), BandSamples(LoadPicture(folder / "once.tif"), 2));

  // A packet that is not XML is kept as it was, and the run says so.
  const std::string broken = "<x:xmpmeta><rdf:RDF>cut short";
  vips_image_set_blob_copy(picture.get_image(), "xmp-data", broken.data(), broken.size());
  SavePicture(picture, folder / "broken.tif");
  const ProgramRun kept = RunIpmhost(Apply("SkylightFilter", folder / "broken.tif", folder / "kept.tif", {}));
  ASSERT_EQ(kept.status, 0) << kept.err;
  EXPECT_THAT(kept.err, HasSubstr("broken.tif: its XMP is not well-formed, so it is kept as it is"));
  // Equal bytes also mean that no record of this run was added to the packet.
  EXPECT_EQ(BlobField(LoadPicture(folder / "kept.tif"), "xmp-data"), broken);

  ASSERT_EQ(RunIpmhost(Apply("SkylightFilter", folder / "in.tif", folder / "bare.tif", {"--strip"})).status, 0);
  // Neither the input's packet nor a record of this run may remain; BlobField gives an empty
  // string for an absent field.
  EXPECT_TRUE(BlobField(LoadPicture(folder / "bare.tif"), "xmp-data").empty());
}

}  // namespace
}  // namespace ipmtest
