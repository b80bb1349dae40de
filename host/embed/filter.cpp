// Filter: one filter object on a host of its own, its controls, and what it
// showed after a render.
#include <algorithm>
#include <cmath>
#include <new>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "host/embed/filter_impl.h"
#include "host/embed/render_stream.h"
#include "host/embed/ui_texts.h"
#include "host/embed/view_check.h"
#include "host/image_checks.h"
#include "host/rect.h"
#include "host/request_grid.h"
#include "host/worker_pool.h"

namespace ipm::embed {
namespace {

using ipm::host::Checking;

Status OutOfMemory() { return Status::Error(ErrorKind::kOutOfMemory, "not enough memory"); }

// The four statistics labels of the advanced tab, in the order shown.
constexpr const char* kStatisticsLabels[] = {"RedIntegral", "GreenIntegral", "OrangeIntegral", "BlueIntegral"};

// The declared defaults, into the controls the document lists.
void AddDefaults(const ipm::host::Host& host, UiModel& ui) {
  // Matches the declarations on the host to controls by name. A declaration without a listed
  // control is dropped, and a control without a declaration keeps both defaults empty.
  for (const ipm::host::ParameterDeclaration& declared : host.Declarations()) {
    for (ControlInfo& control : ui.controls) {
      // A control that already has a default of either kind is left alone, so the first
      // declaration of a name counts.
      if (control.name != declared.name || control.defaultValue || control.defaultColour) continue;
      if (declared.isColor) {
        control.defaultColour = Colour{declared.color.red, declared.color.green, declared.color.blue};
      } else {
        control.defaultValue = declared.value;
      }
    }
  }
}

// The processors this process may run on.
int Cores() {
#if defined(__linux__)
  // The affinity mask counts only the processors this process is allowed: bound to 4 of 16, it
  // gives 4. If the call fails, the general count below is used.
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
#endif
  // hardware_concurrency may answer 0 when the count is unknown, hence the floor of 1.
  return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

// Upper limit on the threads of a plan, applied to a caller's request as well as to the core
// count.
constexpr int kMaxThreads = 1024;
// A source strip's guards and page rounding (render_stream.h's strips).
constexpr int64_t kBytesPerStrip = 1 << 10;

}  // namespace

// Images follow the same `check` flag that set up the host in Catalog::Create, so a checked filter
// also gets checked images.
std::unique_ptr<ipm::host::HostImage> Filter::Impl::NewImage(int32_t pixelType, int32_t width, int32_t height,
                                                             const ipm::host::ImageLayout& layout,
                                                             std::string* error) const {
  if (check) return ipm::host::CreateCheckedImage(pixelType, width, height, layout, error);
  return ipm::host::HostImage::Create(pixelType, width, height, layout, error);
}

// Builds the Filter in dependent steps: resolve the name, take its module, make a host, create the
// filter object on it, then read its UI document. A failure at any step returns its Status, and
// the half-built Impl goes with its unique_ptr.
Result<Filter> Catalog::Create(const std::string& name, const FilterOptions& options) const {
  try {
    const Result<FilterInfo> found = Resolve(name);
    if (!found.Ok()) return found.Error();
    size_t index = 0;
    while (impl_->filters[index].identifier != found->identifier) ++index;
    auto impl = std::make_unique<Filter::Impl>();
    impl->info = *found;
    // The search above needs no end test, because Resolve returned a copy of an entry of this same
    // list. The index then picks the module from the parallel list, and holding it here keeps the
    // module loaded after the Catalog is gone.
    impl->module = impl_->modules[index];
    impl->check = options.check;
    // The host has to exist before CreateFilter, which is given a reference to it. Each Filter has
    // its own, so values set on one do not reach another.
    impl->host = std::make_unique<ipm::host::Host>(options.check ? Checking::kOn : Checking::kOff);
    std::string error;
    impl->instance = impl->module->CreateFilter(*impl->host, found->identifier, &error);
    if (!impl->instance) return Status::Error(ErrorKind::kModule, error);
    const char* document = nullptr;
    const int32_t status = impl->instance->GetUserInterface(&document);
    const std::string filter = "filter \"" + found->displayName + "\"";
    if (status != 0) {
      return Status::Error(ErrorKind::kModule, filter + ": GetUserInterface returned status " + std::to_string(status),
                           status);
    }
    // Status 0 does not promise a document, so the pointer is tested before it is read as text.
    if (document == nullptr) return Status::Error(ErrorKind::kModule, filter + " hands out no UI document");
    Result<UiModel> ui = ReadUiDocument(document, ClassName(found->identifier));
    // The reader's error kind is replaced by kModule: the document came from the module, and the
    // caller passed no bad argument.
    if (!ui.Ok()) return Status::Error(ErrorKind::kModule, filter + ": " + ui.Error().Message());
    impl->ui = std::move(ui.Value());
    // This has to follow both the creation of the filter, whose declarations it reads from the
    // host, and the reading of the document, whose controls it fills in.
    AddDefaults(*impl->host, impl->ui);
    return Filter(std::move(impl));
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

Filter::Filter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The header only declares Impl. The move operations and the destructor are defaulted here, where
// Impl is complete, because unique_ptr needs the whole type to delete it.
Filter::Filter(Filter&&) noexcept = default;
Filter& Filter::operator=(Filter&&) noexcept = default;
Filter::~Filter() = default;

const FilterInfo& Filter::Info() const { return impl_->info; }

const UiModel& Filter::Ui() const { return impl_->ui; }

namespace {

// The control `name` of `ui`, of the kind a call needs.
Result<const ControlInfo*> Control(const Filter::Impl& impl, const std::string& name, bool colour) {
  // The pointer returned leads into the Filter's own UiModel, so it is valid only while that model
  // lives unchanged. The callers use it within one call.
  const ControlInfo* control = impl.ui.Find(name);
  if (control == nullptr) {
    std::string names;
    for (const ControlInfo& c : impl.ui.controls) names += (names.empty() ? "" : ", ") + c.name;
    return Status::Error(ErrorKind::kNotFound, "\"" + impl.info.displayName + "\" has no control \"" + name +
                                                   "\"; its controls are " + (names.empty() ? "none" : names));
  }
  // Sliders and pop-ups both count as numbers; only kColour takes a colour. The test therefore
  // refuses a mismatch in either direction.
  if ((control->kind == ControlKind::kColour) != colour) {
    return Status::Error(ErrorKind::kInvalidArgument, name + (colour ? " takes a number, not a colour"
                                                                     : " takes a colour, not a number"));
  }
  return control;
}

}  // namespace

Status Filter::SetValue(const std::string& control, int32_t value) {
  try {
    const Result<const ControlInfo*> found = Control(*impl_, control, false);
    if (!found.Ok()) return found.Error();
    const IntRange& range = (*found)->range;
    // The range comes from the document: a pop-up of four items accepts 0..3, and 4 is refused
    // with a message naming "0..3". The host is not touched until the value has passed.
    if (!range.Contains(value)) {
      return Status::Error(ErrorKind::kInvalidArgument, control + " takes " + std::to_string(range.min) + ".." +
                                                            std::to_string(range.max) + ", not " +
                                                            std::to_string(value));
    }
    impl_->host->SetValue(control, value);
    return {};
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

Status Filter::SetColour(const std::string& control, const Colour& colour) {
  try {
    const Result<const ControlInfo*> found = Control(*impl_, control, true);
    if (!found.Ok()) return found.Error();
    for (double component : {colour.red, colour.green, colour.blue}) {
      // Written as a negated in-range test so that NaN is refused too: every comparison with NaN
      // is false, whereas `component < 0 || component > 1` would let it through. All three
      // components are checked before the host is changed.
      if (!(component >= 0.0 && component <= 1.0)) {
        return Status::Error(ErrorKind::kInvalidArgument, control + " takes components 0..1");
      }
    }
    impl_->host->SetColor(control, colour.red, colour.green, colour.blue);
    return {};
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

Result<int32_t> Filter::Value(const std::string& control) const {
  const Result<const ControlInfo*> found = Control(*impl_, control, false);
  if (!found.Ok()) return found.Error();
  // The value is asked of the host, not taken from the control's defaultValue, so it reflects
  // earlier SetValue calls. It is empty when the document lists a control that the host has no
  // value for.
  const std::optional<int32_t> value = impl_->host->Value(control);
  if (!value) return Status::Error(ErrorKind::kNotFound, "\"" + impl_->info.displayName + "\" never declared " + control);
  return *value;
}

Result<Colour> Filter::ColourValue(const std::string& control) const {
  const Result<const ControlInfo*> found = Control(*impl_, control, true);
  if (!found.Ok()) return found.Error();
  const std::optional<ipm::host::Color> value = impl_->host->ColorValue(control);
  if (!value) return Status::Error(ErrorKind::kNotFound, "\"" + impl_->info.displayName + "\" never declared " + control);
  return Colour{value->red, value->green, value->blue};
}

RenderPlan Filter::Plan(int32_t width, int32_t height, const PixelFormat& format, const RenderOptions& options) const {
  return PlanRender(*impl_, width, height, format, options);
}

RenderPlan PlanRender(const Filter::Impl& impl, int32_t width, int32_t height, const PixelFormat& format,
                      const RenderOptions& options) {
  RenderPlan plan;
  // An empty picture gets the default plan of one thread and no memory, which also keeps the
  // filter from being asked about an empty rectangle.
  if (width <= 0 || height <= 0) return plan;
  const ipm::host::RequestGrid chosen =
      options.grid.hostChoice ? ipm::host::ChooseRequestGrid(*impl.instance, width, height)
                              : ipm::host::RequestGrid{options.grid.width, options.grid.height};
  // One missing dimension is enough to mean the whole picture. It also keeps a height of 0 out of
  // the division below.
  const bool whole = chosen.width <= 0 || chosen.height <= 0;
  plan.grid = whole ? TileGrid::Whole() : TileGrid::Tiles(chosen.width, chosen.height);
  // One per core unless asked for, and never more than the grid has rows
  // of rectangles: a streamed render keeps within a few rows of rectangles
  // of its taker, and rows further down wait for it anyway.
  const int64_t rows = whole ? 1 : (int64_t(height) + chosen.height - 1) / chosen.height;
  // For example, 4000 rows in rectangles 120 high make 34 rows of rectangles, so 8 threads stay 8
  // and a request for 100 becomes 34. A whole-picture request is one row and so gets one thread.
  // Cores() is asked only when the caller gave no positive number.
  plan.threads = int(std::clamp<int64_t>(std::min<int64_t>(options.threads > 0 ? options.threads : Cores(), rows), 1,
                                         kMaxThreads));
  // The conversion comes first so that the product is computed in 64 bits; a large 16-bit picture
  // would overflow int32_t.
  const int64_t planeBytes = int64_t(width) * height * format.BytesPerSample();
  const int64_t strips = (int64_t(height) + kSourceStripRows - 1) / kSourceStripRows;
  // Colour planes count twice, for source and destination, and alpha once, as it passes through
  // unchanged. A 6000 x 4000 RGB picture at 8 bits has planes of 24,000,000 bytes, so 144,000,000
  // without alpha and 168,000,000 with it, plus the allowance for each strip.
  plan.imageBytes =
      2 * planeBytes * format.colourChannels + (format.alpha ? planeBytes : 0) + strips * kBytesPerStrip;
  // What the grid's first rectangle reads: the size of the work images a
  // rectangle may need, one for the render and one kept for the next.
  const ipmRect first{0, 0, whole ? width : std::min(chosen.width, width), whole ? height : std::min(chosen.height, height)};
  ipmRegionRequest region{width, height, first, ipmRect{0, 0, 0, 0}, 1.0};
  // A filter that cannot answer is assumed to read just the rectangle itself. An answer is clipped
  // to the picture, so margins beyond its edge cost nothing: if a 160 x 120 rectangle needs 10
  // more pixels on each side, the corner one reads 170 x 130. At 8-bit RGB the line below then
  // gives 2 x 170 x 130 x 3 = 132,600 bytes.
  const ipmRect needed = impl.instance->GetRegionOfInterest(region) == 0
                             ? ipm::host::Intersect(region.needed, ipmRect{0, 0, width, height})
                             : first;
  plan.bytesPerThread = 2 * int64_t(needed.width) * needed.height * format.colourChannels * format.BytesPerSample();
  plan.existingHelperThreads = int(ipm::host::WorkerPool::Shared().Threads());
  return plan;
}

Result<std::unique_ptr<RenderStream>> Filter::OpenStream(int32_t width, int32_t height, const PixelFormat& format,
                                                         const RenderOptions& options, int32_t maxRowsAhead) {
  try {
    // Format and size are settled before the stream is made, so OpenPictureStream is called only
    // with a positive width and height and a format that CheckFormat accepts.
    const Status known = CheckFormat(format);
    if (!known.Ok()) return known;
    if (width <= 0 || height <= 0) {
      return Status::Error(ErrorKind::kInvalidArgument, "a picture of " + std::to_string(width) + " x " +
                                                            std::to_string(height) + " has no pixels");
    }
    return OpenPictureStream(*impl_, width, height, format, options, maxRowsAhead);
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

// Runs all three sides of a stream in turn on the calling thread: supply everything, render, take
// everything. The first failure ends the sequence and is returned.
Status Filter::Render(const ConstImageView& source, const ImageView& destination, const RenderOptions& options) {
  // The source is checked against its own size and format, and the destination against the
  // source's, so a destination of another shape is refused before any rendering.
  Status checked = CheckView(source, source.width, source.height, source.format, "source");
  if (checked.Ok()) checked = CheckView(destination, source.width, source.height, source.format, "destination");
  if (!checked.Ok()) return checked;
  // maxRowsAhead is left at 0, meaning no limit. With a limit, Run would wait for rows to be
  // taken, which here happens only after it returns.
  Result<std::unique_ptr<RenderStream>> stream = OpenStream(source.width, source.height, source.format, options);
  if (!stream.Ok()) return stream.Error();
  RenderStream& rows = **stream;
  // All rows go in before Run, since no other thread could supply them while it renders. The
  // destination is written only by TakeRows at the end, which is why it may be the same buffer as
  // the source.
  const Status supplied = rows.SupplyRows(0, source);
  if (!supplied.Ok()) return supplied;
  const Status rendered = rows.Run();
  if (!rendered.Ok()) return rendered;
  return rows.TakeRows(0, destination);
}

std::vector<StatisticText> Filter::Statistics() const {
  std::vector<StatisticText> shown;
  // A histogram name in the document serves as the sign of the advanced tab; without one the list
  // is empty, whatever texts the host holds.
  if (impl_->ui.histogramName.empty()) return shown;
  for (const char* label : kStatisticsLabels) {
    // A label the filter has written no text to is left out, so the result can have fewer than
    // four entries.
    const std::optional<std::string> text = impl_->host->LastText(label);
    if (!text) continue;
    // Starts with the label as its own caption and no colour. The loop below replaces both when
    // the document describes the label, so a filter that omits it still yields a usable entry.
    StatisticText statistic{label, *text, label, StatisticMeaning(label), ""};
    for (const StatisticLabel& known : impl_->ui.statistics) {
      if (known.label != label) continue;
      statistic.caption = known.caption;
      statistic.colour = known.colour;
    }
    shown.push_back(std::move(statistic));
  }
  return shown;
}

Result<Histogram> Filter::ShownHistogram() const {
  // Without a histogram name the host is not asked at all, and both cases end in the same
  // kNotFound.
  const std::optional<ipm::host::HistogramRecord> shown =
      impl_->ui.histogramName.empty() ? std::nullopt : impl_->host->LastHistogram(impl_->ui.histogramName);
  if (!shown) return Status::Error(ErrorKind::kNotFound, "filter \"" + impl_->info.displayName + "\" showed no histogram");
  Histogram histogram;
  // Copies the host's separate red, green and blue arrays into one Colour per level, so that
  // barColours[i] belongs to counts[i].
  for (size_t level = 0; level < 256; ++level) {
    histogram.counts[level] = shown->combined[level];
    histogram.barColours[level] = Colour{shown->red[level], shown->green[level], shown->blue[level]};
  }
  return histogram;
}

Result<PanelPicture> Filter::Picture(const std::string& name) const {
  const std::optional<ipm::host::ImageLabelRecord> label = impl_->host->LastImageLabel(name);
  // A picture never handed over, one given as a null handle and one without pixels are all
  // reported alike, so a returned PanelPicture has a non-empty buffer.
  if (!label || label->nullHandle || label->rgb.empty()) {
    return Status::Error(ErrorKind::kNotFound, "filter \"" + impl_->info.displayName + "\" handed over no picture \"" +
                                                   name + "\"");
  }
  return PanelPicture{label->width, label->height, label->rgb};
}

Result<bool> Filter::IsEnabled(const std::string& name) const {
  bool enabled = true;
  // `enabled` starts as true, so a filter that answers status 0 without writing it leaves the
  // control usable. The name goes to the filter without a lookup in the UiModel, because labels
  // can be asked about as well as controls.
  const int32_t status = impl_->instance->IsControlEnabled(name.c_str(), &enabled);
  if (status != 0) {
    return Status::Error(ErrorKind::kModule,
                         "IsControlEnabled returned status " + std::to_string(status) + " for \"" + name + "\"", status);
  }
  return enabled;
}

}  // namespace ipm::embed
