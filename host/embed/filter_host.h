// The embedding interface of the reference host: everything a program needs
// to drive the filter modules, and the only part of the host that tools use
// (the command-line program; a settings panel, an editor plug-in or a
// language binding the same way). Plain value types and three classes, no
// other header of the host needed.
//
//   auto catalog = ipm::embed::Catalog::Find({"build/release/modules"});
//   if (!catalog.Ok()) { report(catalog.Error().Message()); return; }
//   auto filter = catalog->Create("SkylightFilter");          // or "vt2::SkylightFilter"
//   filter->SetValue("slider1val", 40);
//   ipm::embed::ConstImageView in{pixels, 6000, 4000, {3, 8, false}, 6000 * 3};
//   ipm::embed::ImageView out{result, 6000, 4000, {3, 8, false}, 6000 * 3};
//   ipm::embed::Status done = filter->Render(in, out);
//
// Errors are values: every call that can fail answers a Status (or a Result
// holding one) with a kind and a message that names the folder, module,
// filter or control at fault; nothing throws out of this interface, and a
// bad argument is refused, never followed.
//
// Threads: separate Filters may be used on separate threads at once (each
// has a host of its own; their modules are shared). One Filter serves one
// call at a time, except for the sides of a RenderStream (below). A Catalog
// may be shared by threads once made. Modules stay loaded while any Catalog
// or Filter made from them lives.
//
// Pictures are interleaved buffers the caller owns, grey or RGB, 8 or 16
// bits a sample, with an optional alpha channel last that the filters never
// see (it goes from source to destination unchanged). Strides are in bytes
// and may be negative (a flipped array), so that arrays of an array library
// pass as they are: ImageView of shape (height, width, channels) with
// strides (rowStride, pixelStride, channelStride).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace ipm::embed {

// ------------------------------------------------------------------ errors

enum class ErrorKind {
  kNone,             // success
  kNotFound,         // no such folder, module file, filter or control
  kInvalidArgument,  // a value out of range, a bad buffer, stride or size, a wrong depth or layout
  kModule,           // a module that does not load, or a filter that fails (Status::FilterStatus)
  kCancelled,        // the cancel flag was set
  kOutOfMemory,
  kBrokenRule,       // with checks on: the filter broke one of the host's rules
  kFailed,           // the other side of a stream gave up, or anything else
};

class Status {
 public:
  Status() = default;  // success
  static Status Error(ErrorKind kind, std::string message, int32_t filterStatus = 0) {
    Status status;
    status.kind_ = kind;
    status.message_ = std::move(message);
    status.filterStatus_ = filterStatus;
    return status;
  }

  bool Ok() const { return kind_ == ErrorKind::kNone; }
  ErrorKind Kind() const { return kind_; }
  // One line, without a trailing full stop: "Render returned status 7 for
  // rectangle (0, 0, 160 x 120)", "\"Skylight Filter\" has no control \"nope\"".
  const std::string& Message() const { return message_; }
  // The status code a filter answered (kModule), else 0.
  int32_t FilterStatus() const { return filterStatus_; }

 private:
  ErrorKind kind_ = ErrorKind::kNone;
  std::string message_;
  int32_t filterStatus_ = 0;
};

// A value, or the Status that says why there is none.
template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: a value converts
  Result(Status error) : error_(std::move(error)) {}  // NOLINT: so does an error

  bool Ok() const { return value_.has_value(); }
  const Status& Error() const { return error_; }
  T& Value() { return *value_; }
  const T& Value() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }

 private:
  std::optional<T> value_;
  Status error_;
};

// ------------------------------------------------------------------ filters and controls

struct FilterInfo {
  std::string identifier;   // "vt2::SkylightFilter"
  std::string displayName;  // "Skylight Filter"
  std::string category;     // "Oru Vivetone 2.0: Traditional"
  std::string modulePath;   // the file it came from
  std::string description;  // what it does, one line ("" when the host has no text for it)
};

struct SkippedModule {
  std::string path;
  std::string reason;  // "cannot load PATH: ...", "PATH: module functions version 5, expected 2"
};

enum class ControlKind { kSlider, kPopup, kColour };

struct IntRange {
  int32_t min = 0;
  int32_t max = 0;
  bool Contains(int64_t value) const { return value >= min && value <= max; }
};

struct Colour {
  double red = 0;  // each 0..1; a level is trunc(255 x component)
  double green = 0;
  double blue = 0;
};

// A control that carries a value, as the filter's UI document describes it,
// with the host's texts about it (ShownText).
struct ControlInfo {
  std::string name;        // as the filter reads it: "slider1val", "popup", "advancedColor1"
  ControlKind kind = ControlKind::kSlider;
  std::string captionKey;  // the caption's text key, "@oruVT.SkylightFilter.slider1" (a label's beside a pop-up or colour)
  std::string caption;     // its text, "Strength"; the key itself when the host has none
  // A short name made from the caption ("light-direction": lower case,
  // words joined by hyphens, NameKey of names.h), unique within the filter;
  // "" when the caption has no text or two controls would share it.
  std::string alias;
  std::string help;        // what the control does, one line ("" without a text)
  std::string angles;      // an angle control's angles: "0° light from the bottom, 90° from the left, ..."
  std::string tab;         // "BasicTab", "AdvancedTab"
  std::string unit;        // "%", "\xC2\xB0" (degrees) or ""
  IntRange range;          // slider: its range; pop-up: 0..items-1; colour: 0..1 per component
  std::optional<IntRange> proposed;  // the usual sub-range the panel marks
  std::optional<std::pair<std::string, std::string>> gradient;  // drawn along the slider: "RRGGBB" from, to
  std::vector<std::string> itemPictures;  // pop-up: the picture of each choice, in order ("popupa1", ...)
  std::vector<std::string> itemNames;     // pop-up: the name of each choice ("Sepia"), else its picture's name
  std::optional<int32_t> defaultValue;    // as the filter declared it
  std::optional<Colour> defaultColour;
};

struct TabInfo {
  std::string name;        // "BasicTab"
  std::string captionKey;  // "@oruVT.Tab.Basic"
  std::string caption;     // "Basic"
};

// A label the filter fills after a render (the clipping statistics of the
// advanced tab), with the label that captions it.
struct StatisticLabel {
  std::string label;       // "RedIntegral"
  std::string captionKey;  // "@oruVT.AdvancedTab.HighlightsSpecular"
  std::string caption;     // "Specular highlights (clipped white)"
  std::string meaning;  // one line: "specular highlights: share of samples at levels 252..255 (clipped white)"
  std::string colour;   // the text's colour, "RRGGBB"
};

// What a UI document says: its value-carrying controls in document order,
// its tabs, its statistics labels, the name of its histogram (empty without
// one), and the document itself.
struct UiModel {
  std::vector<ControlInfo> controls;
  std::vector<TabInfo> tabs;
  std::vector<StatisticLabel> statistics;
  std::string histogramName;
  std::string document;

  const ControlInfo* Find(const std::string& name) const;
  // The caption of the tab `name`, else `name`.
  std::string TabCaption(const std::string& name) const;
};

// Reads a UI document (no declared defaults, which only a filter gives),
// with the host's texts for the filter class `filterClass`
// ("SkylightFilter"; by default the document's filter name without blanks
// and punctuation). kInvalidArgument when it is not well-formed XML of the
// dialect or a slider's range is missing or not a whole number.
Result<UiModel> ReadUiDocument(const std::string& document, const std::string& filterClass = "");

// A document's text as the user sees it: a text key ("@oruVT.Tab.Basic")
// becomes the host's English text for it, or stays the key when the host
// has none; any other text is shown as it stands.
std::string ShownText(const std::string& text);

// ------------------------------------------------------------------ pictures

struct PixelFormat {
  int32_t colourChannels = 3;  // 1 grey, 3 RGB
  int32_t bitsPerSample = 8;   // 8 or 16
  bool alpha = false;          // one more channel, last, carried unchanged

  int32_t Channels() const { return colourChannels + (alpha ? 1 : 0); }
  int32_t BytesPerSample() const { return bitsPerSample / 8; }
};

// A caller's picture, not owned. Sample (x, y, c) lies at
// data + y * rowStride + x * pixelStride + c * channelStride; a pixelStride
// of 0 means Channels() samples side by side, a channelStride of 0 one
// sample. 16-bit samples are native-endian and 2-byte aligned. ImageView
// is written, ConstImageView only read (a writable view converts).
template <class Data>
struct BasicImageView {
  Data data = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  PixelFormat format;
  std::ptrdiff_t rowStride = 0;
  std::ptrdiff_t pixelStride = 0;
  std::ptrdiff_t channelStride = 0;

  BasicImageView() = default;
  BasicImageView(Data samples, int32_t w, int32_t h, PixelFormat f, std::ptrdiff_t rowStep,
                 std::ptrdiff_t pixelStep = 0, std::ptrdiff_t channelStep = 0)
      : data(samples), width(w), height(h), format(f), rowStride(rowStep), pixelStride(pixelStep),
        channelStride(channelStep) {}
  template <class Other, class = std::enable_if_t<std::is_convertible_v<Other, Data>>>
  BasicImageView(const BasicImageView<Other>& view)  // NOLINT: a writable view reads too
      : BasicImageView(view.data, view.width, view.height, view.format, view.rowStride, view.pixelStride,
                       view.channelStride) {}
};
using ImageView = BasicImageView<void*>;
using ConstImageView = BasicImageView<const void*>;

// ------------------------------------------------------------------ rendering

// The rectangles the host asks the filter for. Two filters (Graduated
// Orange, the Reflector) restart their dither at every rectangle, so their
// pixels depend on the grid; no filter's pixels depend on the threads.
struct TileGrid {
  int32_t width = 0;  // 0 x 0 without the host's choice: the whole picture as one request
  int32_t height = 0;
  bool hostChoice = true;  // full-width strips for filters without margins, blocks for the others

  static TileGrid Auto() { return {}; }
  static TileGrid Whole() { return {0, 0, false}; }
  static TileGrid Tiles(int32_t w, int32_t h) { return {w, h, false}; }
};

struct RenderOptions {
  int threads = 0;  // rectangles at once; 0: one per core. Never more than the grid has rows of rectangles
  TileGrid grid;
  // The render stops at the next row once it holds true (a Ctrl-C handler's
  // flag, another thread's); the call then answers kCancelled.
  const std::atomic<bool>* cancel = nullptr;
  // Pixels done so far and in all, after each rectangle; calls never overlap.
  std::function<void(int64_t done, int64_t total)> progress;
  // The clipping statistics and histogram after the render (filters with an
  // advanced tab); a stream then keeps the levels of rows it gives up.
  bool statistics = true;
};

// How a render of a picture goes and what it takes, for a caller that fits
// it into limits of its own.
struct RenderPlan {
  TileGrid grid;                   // as it will be rendered (never the host's choice)
  int threads = 1;                 // resolved from RenderOptions::threads
  int64_t imageBytes = 0;          // the host's copies of the picture: source, destination, alpha
  int64_t bytesPerThread = 0;      // work images each render thread may hold
  int existingHelperThreads = 0;   // render threads already running (their stacks are there)
};

// The four clipping statistics of the advanced tab, in the order shown.
struct StatisticText {
  std::string label;    // "RedIntegral", "GreenIntegral", "OrangeIntegral", "BlueIntegral"
  std::string text;     // "0.4%"
  std::string caption;  // as StatisticLabel: "Specular highlights (clipped white)", else the label
  std::string meaning;  // as StatisticLabel; "" when the host has no text for it
  std::string colour;   // as StatisticLabel, "RRGGBB"; "" when the document has no such label
};

// The histogram a filter shows: the combined count of each level and the
// colour of its bar.
struct Histogram {
  std::array<double, 256> counts{};
  std::array<Colour, 256> barColours{};
};

// A picture a filter hands the host for its panel (the logo "oruvtplogo",
// a pop-up item's "popupa1" ...): RGB, top row first.
struct PanelPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;
};

class RenderStream;

struct FilterOptions {
  // The checking layer: guard bytes around the pictures, the rules of locks,
  // work images and control reads; a filter that breaks one fails its render
  // with kBrokenRule. For conformance runs and debugging: it costs time.
  bool check = false;
};

// One filter object, from its module's CreateFilter to its Release (when
// the Filter ends). Move-only.
class Filter {
 public:
  Filter(Filter&&) noexcept;
  Filter& operator=(Filter&&) noexcept;
  ~Filter();

  const FilterInfo& Info() const;
  // The controls with the defaults the filter declared.
  const UiModel& Ui() const;

  // kNotFound for a control the filter does not have; kInvalidArgument for
  // a value out of its range, a colour component outside 0..1, or a number
  // given to a colour control (or the reverse).
  Status SetValue(const std::string& control, int32_t value);
  Status SetColour(const std::string& control, const Colour& colour);
  // What the filter reads now: the value set, else its default.
  Result<int32_t> Value(const std::string& control) const;
  Result<Colour> ColourValue(const std::string& control) const;

  RenderPlan Plan(int32_t width, int32_t height, const PixelFormat& format, const RenderOptions& options = {}) const;
  // Renders `source` into `destination` (the same size and format; the
  // same buffer is allowed).
  Status Render(const ConstImageView& source, const ImageView& destination, const RenderOptions& options = {});
  // A render whose rows come and go while it runs (below).
  Result<std::unique_ptr<RenderStream>> OpenStream(int32_t width, int32_t height, const PixelFormat& format,
                                                   const RenderOptions& options = {}, int32_t maxRowsAhead = 0);

  // As the last render left them (before one: the empty texts the filter
  // shows at its creation; none for filters without the advanced tab).
  std::vector<StatisticText> Statistics() const;
  Result<Histogram> ShownHistogram() const;
  // The latest picture the filter handed over under `name`.
  Result<PanelPicture> Picture(const std::string& name) const;
  // Whether the panel shows the document's control or label `name` as
  // usable, as the filter answers now; kModule when the filter fails to.
  Result<bool> IsEnabled(const std::string& name) const;

  struct Impl;

 private:
  friend class Catalog;
  explicit Filter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A render whose source rows are supplied while it runs (from a decoder, as
// they are decoded) and whose finished rows are taken as they are ready (by
// an encoder), so that decoding, filtering and encoding overlap and no
// whole interleaved copy of the picture is held. Three sides, each on a
// thread of its own: the supplier, Run(), and the taker. The Filter must
// outlive its stream and serves nothing else meanwhile.
class RenderStream {
 public:
  virtual ~RenderStream() = default;

  // Rows [y, y + rows.height) of the source, in order from the top (y is
  // the first row not yet supplied); rows has the stream's width and format.
  // Never waits.
  virtual Status SupplyRows(int32_t y, const ConstImageView& rows) = 0;
  // Renders, on the calling thread and the host's render threads, as the
  // source rows come in; returns once every rectangle is rendered, or with
  // the reason it stopped. With maxRowsAhead, no rectangle starts more than
  // that many rows (or twice the largest taking) below the rows taken: the
  // taker must then take from another thread.
  virtual Status Run() = 0;
  // Waits until rows [y, y + rows.height) are rendered and copies them out;
  // rows are taken from the top down (the same rows again only before later
  // ones are taken, as the memory of rows above a taking goes). Fails when
  // the render stopped before them.
  virtual Status TakeRows(int32_t y, const ImageView& rows) = 0;
  // Either side gives up (a file that cannot be read or written): the
  // render stops at the next row and Run() answers `why`.
  virtual void Abort(const Status& why) = 0;
};

// The filters of the modules found in folders, or of one module file.
// Copies share the loaded modules.
class Catalog {
 public:
  enum class Folders {
    kMustExist,    // a folder that does not exist is kNotFound
    kSkipMissing,  // a search path: folders that do not exist are passed over
  };
  // Every *.ipm file of the folders, folder by folder, by name within a
  // folder. A module that does not load is skipped, its reason kept; a
  // filter offered twice is the first module's.
  static Result<Catalog> Find(const std::vector<std::string>& folders, Folders policy = Folders::kMustExist);
  // One module file; kModule when it does not load or offers no filter.
  static Result<Catalog> Load(const std::string& modulePath);

  const std::vector<FilterInfo>& Filters() const;
  const std::vector<SkippedModule>& Skipped() const;
  // The filter `name` names: its identifier ("vt2::SkylightFilter"), or in
  // any case and without regard to blanks and punctuation its class name
  // ("skylightfilter") or display name ("skylight filter"), or the start of
  // one of them that no other filter's starts with ("skylight"). kNotFound
  // with the nearest names and the filters there are; kInvalidArgument,
  // listing them, for a start that several filters share.
  Result<FilterInfo> Resolve(const std::string& name) const;
  // A new filter object of the filter `name` names (as Resolve).
  Result<Filter> Create(const std::string& name, const FilterOptions& options = {}) const;

  struct Impl;

 private:
  explicit Catalog(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace ipm::embed
