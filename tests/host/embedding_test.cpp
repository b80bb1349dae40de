// The embedding interface's promises, against the modules the build made:
// errors are values that name what is wrong, separate filters render on
// separate threads at once, a streamed render gives the pixels of a buffer
// render, and the statistics and histogram are there after a render.
#include "host/embed/filter_host.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/support/pictures.h"

namespace {

using ipm::embed::Catalog;
using ipm::embed::ConstImageView;
using ipm::embed::ErrorKind;
using ipm::embed::Filter;
using ipm::embed::ImageView;
using ipm::embed::PixelFormat;
using ipm::embed::Status;

// Three colour channels of 8 bits and no alpha, so a packed pixel takes 3 bytes and a row of 20
// takes 60.
constexpr PixelFormat kRgb8{3, 8, false};

// The catalog is loaded on the first call and shared by the tests in this process. C++ runs the
// initialiser of a local static once even when several threads arrive together, so Make may also
// be called from the render threads.
const Catalog& Built() {
  static const Catalog catalog = [] {
    auto found = Catalog::Find({IPM_MODULE_DIR});
    EXPECT_TRUE(found.Ok()) << found.Error().Message();
    return *found;
  }();
  return catalog;
}

// The filter is moved out of the result, so the caller owns it and each call gives a separate one
// with its own control values.
Filter Make(const std::string& name) {
  auto filter = Built().Create(name);
  EXPECT_TRUE(filter.Ok()) << filter.Error().Message();
  return std::move(filter.Value());
}

// An interleaved picture of noise, packed.
struct Pixels {
  // The bytes depend on index and seed alone, so two pictures of one size, format and seed start
  // out equal. The factors are widened to size_t before multiplying. 20 x 10 gives 600 bytes in
  // 8-bit RGB and 1200 in 16-bit RGB.
  Pixels(int32_t w, int32_t h, PixelFormat f, uint32_t seed = 1) : width(w), height(h), format(f) {
    bytes.resize(size_t(w) * size_t(h) * size_t(f.Channels() * f.BytesPerSample()));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(ipmtest::PictureHash(uint32_t(i) ^ seed) >> 24);
  }
  // The view points into bytes and owns nothing: the picture must outlive it, and bytes must not
  // be resized while it is in use.
  ImageView View() { return ImageView{bytes.data(), width, height, format, RowBytes()}; }
  std::ptrdiff_t RowBytes() const { return std::ptrdiff_t(width) * format.Channels() * format.BytesPerSample(); }

  int32_t width, height;
  PixelFormat format;
  std::vector<uint8_t> bytes;
};

// Asks for the kind and only a part of the message, so the wording around the named cause can
// change without breaking the tests.
bool Has(const Status& status, ErrorKind kind, const std::string& part) {
  return status.Kind() == kind && status.Message().find(part) != std::string::npos;
}

TEST(Embedding, ModulesAndFiltersThatAreNotThereAreErrorsThatSaySo) {
  const auto missing = Catalog::Find({"/no/such/folder"});
  EXPECT_TRUE(Has(missing.Error(), ErrorKind::kNotFound, "/no/such/folder")) << missing.Error().Message();
  // The same absent folder is passed over with kSkipMissing, and the filters of the folder that
  // exists are still found.
  const auto searched = Catalog::Find({"/no/such/folder", IPM_MODULE_DIR}, Catalog::Folders::kSkipMissing);
  ASSERT_TRUE(searched.Ok());
  EXPECT_EQ(searched->Filters().size(), 6u);

  const auto broken = Catalog::Load(FAKE_MODULE_VERSION5);
  EXPECT_TRUE(Has(broken.Error(), ErrorKind::kModule, "module functions version 5")) << broken.Error().Message();
  const auto none = Catalog::Load("/no/such/module.ipm");
  EXPECT_TRUE(Has(none.Error(), ErrorKind::kModule, "/no/such/module.ipm"));

  const auto unknown = Built().Create("NoSuchFilter");
  EXPECT_TRUE(Has(unknown.Error(), ErrorKind::kNotFound, "vt2::SkylightFilter")) << "it lists the known filters";
  // Resolve is looser than an identifier: it takes a name with a space in small letters, and one
  // in capitals without the vt2:: prefix.
  EXPECT_EQ(Built().Resolve("skylight filter")->identifier, "vt2::SkylightFilter");
  EXPECT_EQ(Built().Resolve("WHITENEUTRALIZER")->identifier, "vt2::WhiteNeutralizer");
}

TEST(Embedding, ControlsComeFromTheDocumentWithTheirDeclaredDefaults) {
  Filter filter = Make("vt2::WhiteNeutralizer");
  const ipm::embed::ControlInfo* colour = filter.Ui().Find("advancedColor1");
  // ASSERT rather than EXPECT, since the pointer is dereferenced on the next lines and a null must
  // end the test here.
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(colour->kind, ipm::embed::ControlKind::kColour);
  EXPECT_EQ(colour->captionKey, "@oruVT.WhiteNeutralizer.slider3");
  ASSERT_TRUE(colour->defaultColour);
  const ipm::embed::ControlInfo* strength = filter.Ui().Find("slider1val");
  ASSERT_NE(strength, nullptr);
  EXPECT_EQ(strength->unit, "%");
  EXPECT_EQ(strength->tab, "BasicTab");
  EXPECT_EQ(strength->range.max, 100);
  EXPECT_EQ(strength->defaultValue, 30);
  EXPECT_EQ(filter.Ui().histogramName, "AdvancedHistogram");
  EXPECT_EQ(filter.Picture("oruvtplogo")->width, 129);
}

TEST(Embedding, TheStatisticsLabelsAreShownNotEnabled) {
  Filter filter = Make("vt2::WhiteNeutralizer");
  // No value has been set and nothing rendered yet, so these are the states a newly created filter
  // reports.
  for (const char* label : {"RedIntegral", "GreenIntegral", "OrangeIntegral", "BlueIntegral"}) {
    EXPECT_FALSE(*filter.IsEnabled(label)) << label;
  }
  for (const char* control : {"slider1val", "advancedColor1", "slider1adv"}) EXPECT_TRUE(*filter.IsEnabled(control)) << control;
}

TEST(Embedding, ValuesOutsideTheControlsAreRefusedAndTheRestKept) {
  Filter filter = Make("vt2::WhiteNeutralizer");
  EXPECT_TRUE(Has(filter.SetValue("nope", 1), ErrorKind::kNotFound, "slider1val"));
  // 101 is the first whole number past the top of the range, and the message has to quote the
  // range itself.
  EXPECT_TRUE(Has(filter.SetValue("slider1val", 101), ErrorKind::kInvalidArgument, "0..100"));
  EXPECT_TRUE(Has(filter.SetValue("advancedColor1", 1), ErrorKind::kInvalidArgument, "colour"));
  // One component out of range is enough for a refusal, although green and blue are valid.
  EXPECT_TRUE(Has(filter.SetColour("advancedColor1", {1.5, 0, 0}), ErrorKind::kInvalidArgument, "0..1"));
  EXPECT_TRUE(Has(filter.SetColour("slider1val", {1, 1, 1}), ErrorKind::kInvalidArgument, "number"));
  // Still the default of 30, which shows that the refused 101 was neither stored nor clamped to
  // 100.
  EXPECT_EQ(*filter.Value("slider1val"), 30);
  ASSERT_TRUE(filter.SetValue("slider1val", 70).Ok());
  EXPECT_EQ(*filter.Value("slider1val"), 70);
  ASSERT_TRUE(filter.SetColour("advancedColor1", {1.0, 0.5, 0.25}).Ok());
  // 0.5 has an exact binary form, so comparing for equality needs no tolerance.
  EXPECT_EQ(filter.ColourValue("advancedColor1")->green, 0.5);
}

TEST(Embedding, BuffersThatCannotBeWhatTheySayAreRefused) {
  Filter filter = Make("vt2::SkylightFilter");
  Pixels source(20, 10, kRgb8), destination(20, 10, kRgb8);
  Pixels deep(20, 10, PixelFormat{3, 16, false});
  struct Case {
    const char* name;
    ConstImageView source;
    ImageView destination;
    const char* message;
  };
  // The faulty destinations below, except the 16-bit ones, are copies of this view with one field
  // changed, so each refusal has a single cause.
  const ImageView good = destination.View();
  ImageView nothing = good;
  nothing.data = nullptr;
  ImageView overlapping = good;
  // A packed row is 60 bytes but the stride is 57: the second row starts at byte 57, while the
  // first runs to byte 59, so one pixel of 3 bytes belongs to both.
  overlapping.rowStride = 3 * 19;  // the rows share their last pixels
  ImageView twoChannels = good;
  twoChannels.format.colourChannels = 2;
  ImageView smaller = good;
  smaller.height = 9;
  ImageView odd = deep.View();
  // The vector's storage is aligned for 16-bit samples, so one byte further on is an odd address.
  // The case uses this view as source and destination, so size and depth agree. The view now ends
  // one byte past the vector, so the refusal must come before any pixel is touched.
  odd.data = deep.bytes.data() + 1;
  const Case cases[] = {
      {"no pixels", source.View(), nothing, "null"},
      {"rows over each other", source.View(), overlapping, "same bytes"},
      {"two colour channels", source.View(), twoChannels, "2 colour channels"},
      {"another size", source.View(), smaller, "20 x 9"},
      {"another depth", source.View(), deep.View(), "16-bit RGB, not 8-bit RGB"},
      {"16-bit samples at an odd address", odd, odd, "even addresses"},
  };
  for (const Case& c : cases) {
    const Status status = filter.Render(c.source, c.destination);
    EXPECT_TRUE(Has(status, ErrorKind::kInvalidArgument, c.message)) << c.name << ": " << status.Message();
  }
  EXPECT_TRUE(filter.Render(source.View(), good).Ok()) << "a good pair after the refused ones";
}

// Separate filters on separate threads at once, each with the pixels it
// makes alone.
TEST(EmbeddingThreads, SeparateFiltersRenderAtOnce) {
  // SkylightFilter is listed twice so that two filters of the same kind also run side by side.
  const std::vector<std::string> names = {"vt2::SkylightFilter", "vt2::ReflectorSoftGold", "vt2::PhotoStylerVaritone",
                                          "vt2::SkylightFilter"};
  Pixels source(96, 64, kRgb8);
  std::vector<Pixels> alone, together;
  // The reference renders run one after another. The loop also creates every destination in
  // together before a thread starts, because a later emplace_back could move the elements that
  // other threads are using.
  for (const std::string& name : names) {
    Filter filter = Make(name);
    alone.emplace_back(96, 64, kRgb8);
    ASSERT_TRUE(filter.Render(source.View(), alone.back().View()).Ok());
    together.emplace_back(96, 64, kRgb8);
  }
  std::vector<std::thread> threads;
  // Sized up front so that each thread writes only its own element and needs no lock.
  std::vector<Status> results(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    // The index is captured by value because the loop goes on changing it; the vectors are shared
    // by reference.
    threads.emplace_back([&, i] {
      Filter filter = Make(names[i]);
      ipm::embed::RenderOptions options;
      // The reference renders used the default options, so equal bytes also mean that this setting
      // does not change the pixels.
      options.threads = 2;
      results[i] = filter.Render(source.View(), together[i].View(), options);
    });
  }
  // Joining comes before the results are read: it makes the threads' writes visible here.
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_TRUE(results[i].Ok()) << names[i] << ": " << results[i].Message();
    EXPECT_EQ(together[i].bytes, alone[i].bytes) << names[i];
  }
}

// Rows supplied from one thread in strips and taken on another as they are
// ready: the pixels of the one-buffer call, alpha carried unchanged.
TEST(EmbeddingThreads, AStreamedRenderGivesThePixelsOfTheBufferCall) {
  const PixelFormat withAlpha{3, 16, true};
  Pixels source(150, 700, withAlpha);
  Pixels whole(150, 700, withAlpha), streamed(150, 700, withAlpha);
  Filter filter = Make("vt2::ReflectorSoftGold");
  ipm::embed::RenderOptions options;
  options.threads = 3;
  ASSERT_TRUE(filter.Render(source.View(), whole.View(), options).Ok());

  auto opened = filter.OpenStream(150, 700, withAlpha, options, 64);
  ASSERT_TRUE(opened.Ok()) << opened.Error().Message();
  ipm::embed::RenderStream& stream = **opened;
  std::thread supplier([&] {
    // Strips start at rows 0, 90 and so on to 630, and the last holds the remaining 70 rows. With
    // 4 channels of 2 bytes a row is 1200 bytes, so the second strip starts at byte 108000.
    for (int32_t y = 0; y < 700; y += 90) {
      const int32_t rows = std::min(90, 700 - y);
      const ConstImageView strip(source.bytes.data() + y * source.RowBytes(), 150, rows, withAlpha, source.RowBytes());
      ASSERT_TRUE(stream.SupplyRows(y, strip).Ok());
    }
  });
  std::thread taker([&] {
    // Steps of 33 differ from the supplier's 90, so strips taken do not line up with strips
    // supplied; the last one starts at row 693 and has 7 rows.
    for (int32_t y = 0; y < 700; y += 33) {
      const int32_t rows = std::min(33, 700 - y);
      const ImageView strip{streamed.bytes.data() + y * streamed.RowBytes(), 150, rows, withAlpha, streamed.RowBytes()};
      ASSERT_TRUE(stream.TakeRows(y, strip).Ok());
    }
  });
  // Run works on the test's own thread while the other two feed and drain it. They are started
  // before it and joined after it, since the rows the taker waits for come from this call.
  const Status rendered = stream.Run();
  supplier.join();
  taker.join();
  EXPECT_TRUE(rendered.Ok()) << rendered.Message();
  EXPECT_EQ(streamed.bytes, whole.bytes);
  // Rows 0 to 699 have been supplied, so the next expected row is 700, one past the end, and
  // starting again at row 0 is refused.
  EXPECT_TRUE(Has(stream.SupplyRows(0, source.View()), ErrorKind::kInvalidArgument, "row 700 comes next"));
}

TEST(Embedding, StatisticsAndHistogramAfterARender) {
  Filter styler = Make("vt2::PhotoStylerVaritone");
  Pixels source(64, 48, kRgb8), destination(64, 48, kRgb8);
  ASSERT_TRUE(styler.Render(source.View(), destination.View()).Ok());
  const std::vector<ipm::embed::StatisticText> shown = styler.Statistics();
  // The size is asserted first because the lines below index the list up to shown[3].
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].label, "RedIntegral");
  EXPECT_EQ(shown[3].label, "BlueIntegral");
  EXPECT_EQ(shown[0].caption, "Specular highlights (clipped white)");
  EXPECT_EQ(shown[0].colour, "FF0000");
  EXPECT_NE(shown[3].meaning.find("247..251"), std::string::npos) << shown[3].meaning;
  for (const auto& text : shown) EXPECT_EQ(text.text.back(), '%') << text.label;
  const auto histogram = styler.ShownHistogram();
  ASSERT_TRUE(histogram.Ok()) << histogram.Error().Message();
  double counted = 0;
  for (double count : histogram->counts) counted += count;
  // 3 x 64 x 48 is 9216 samples. The counts are whole numbers far below the limit of a double's
  // precision, so their sum is exact.
  EXPECT_EQ(counted, 3.0 * 64 * 48) << "every sample of the three channels, once";
  EXPECT_EQ(histogram->barColours[100].red + histogram->barColours[100].green + histogram->barColours[100].blue, 0);

  Filter skylight = Make("vt2::SkylightFilter");
  ASSERT_TRUE(skylight.Render(source.View(), destination.View()).Ok());
  // A filter without statistics gives an empty list, while a missing histogram is an error of kind
  // kNotFound.
  EXPECT_TRUE(skylight.Statistics().empty());
  EXPECT_EQ(skylight.ShownHistogram().Error().Kind(), ErrorKind::kNotFound);
}

}  // namespace
