// The service functions behind the ipmHost record and its two tables. Each
// finds its Host (or, for image services, the image's host) and checks what
// the module passes before it acts; a fault is logged as a violation and
// answered with a nonzero status or a null result.
#include <cstring>

#include "host/bitmap_reader.h"
#include "host/blur.h"
#include "host/histogram.h"
#include "host/host_image.h"
#include "host/reference_host.h"

namespace ipm::host {

struct HostServices {
  static Host* Find(ipmHost* record, const char* service) {
    Host* host = Host::FromRecord(record);
    if (host == nullptr) {
      UnboundViolations().Add(std::string(service) + " with a host record the host did not make");
    }
    return host;
  }

  static bool CheckName(Host& host, const char* name, const char* service) {
    if (name != nullptr) return true;
    host.RecordViolation(std::string(service) + " without a control name");
    return false;
  }

  // The stored control behind a read, or null (logged) when the read is not allowed.
  static Host::Parameter* Readable(Host& host, const char* name, bool color, const char* service) {
    host.reads_.push_back(name);
    auto found = host.parameters_.find(name);
    if (found == host.parameters_.end() || !found->second.declared) {
      host.RecordViolation(std::string(service) + " of undeclared control \"" + name + "\"");
      return nullptr;
    }
    if (found->second.isColor != color) {
      host.RecordViolation(std::string(service) + " of " + (color ? "numeric" : "colour") +
                           " control \"" + name + "\"");
      return nullptr;
    }
    return &found->second;
  }

  static uint8_t IsCancelled(ipmHost* record) {
    Host* host = Find(record, "IsCancelled");
    if (host == nullptr) return 0;
    // Calls are counted only while a cancel at a call is armed: otherwise
    // every row of every render thread would write the one shared counter.
    const int64_t call = host->cancelAtCall_.load(std::memory_order_relaxed) >= 0
                             ? host->cancelQueries_++
                             : host->cancelQueries_.load(std::memory_order_relaxed);
    return host->CancelledAt(call) ? 1 : 0;
  }

  static int32_t GetParameter(ipmHost* record, const char* name, int32_t* value) {
    Host* host = Find(record, "GetParameter");
    if (host == nullptr) return kUndeclaredParameter;
    if (!CheckName(*host, name, "GetParameter")) return kUndeclaredParameter;
    std::lock_guard<std::mutex> lock(host->mutex_);
    Host::Parameter* parameter = Readable(*host, name, false, "GetParameter");
    if (parameter == nullptr) return kUndeclaredParameter;
    if (parameter->failure != 0) return parameter->failure;
    if (value == nullptr) {
      host->RecordViolation(std::string("GetParameter of \"") + name + "\" without a target");
      return kUndeclaredParameter;
    }
    *value = parameter->value.value_or(parameter->defaultValue);
    return 0;
  }

  static int32_t SetParameterDefault(ipmHost* record, const char* name, int32_t value) {
    Host* host = Find(record, "SetParameterDefault");
    if (host == nullptr) return kUndeclaredParameter;
    if (!CheckName(*host, name, "SetParameterDefault")) return kUndeclaredParameter;
    std::lock_guard<std::mutex> lock(host->mutex_);
    Host::Parameter& parameter = host->parameters_[name];
    parameter.declared = true;
    parameter.isColor = false;
    parameter.defaultValue = value;
    ParameterDeclaration declaration;
    declaration.name = name;
    declaration.value = value;
    host->declarations_.push_back(declaration);
    return 0;
  }

  static int32_t GetColorParameter(ipmHost* record, const char* name, double* rgb) {
    Host* host = Find(record, "GetColorParameter");
    if (host == nullptr) return kUndeclaredParameter;
    if (!CheckName(*host, name, "GetColorParameter")) return kUndeclaredParameter;
    std::lock_guard<std::mutex> lock(host->mutex_);
    Host::Parameter* parameter = Readable(*host, name, true, "GetColorParameter");
    if (parameter == nullptr) return kUndeclaredParameter;
    if (parameter->failure != 0) return parameter->failure;
    if (rgb == nullptr) {
      host->RecordViolation(std::string("GetColorParameter of \"") + name + "\" without a target");
      return kUndeclaredParameter;
    }
    const Color color = parameter->color.value_or(parameter->defaultColor);
    rgb[0] = color.red;
    rgb[1] = color.green;
    rgb[2] = color.blue;
    return 0;
  }

  static int32_t SetColorParameterDefault(ipmHost* record, const char* name, const double* rgb) {
    Host* host = Find(record, "SetColorParameterDefault");
    if (host == nullptr) return kUndeclaredParameter;
    if (!CheckName(*host, name, "SetColorParameterDefault")) return kUndeclaredParameter;
    if (rgb == nullptr) {
      host->RecordViolation(std::string("SetColorParameterDefault of \"") + name +
                            "\" without a colour");
      return kUndeclaredParameter;
    }
    std::lock_guard<std::mutex> lock(host->mutex_);
    Host::Parameter& parameter = host->parameters_[name];
    parameter.declared = true;
    parameter.isColor = true;
    parameter.defaultColor = Color{rgb[0], rgb[1], rgb[2]};
    ParameterDeclaration declaration;
    declaration.name = name;
    declaration.isColor = true;
    declaration.color = parameter.defaultColor;
    host->declarations_.push_back(declaration);
    return 0;
  }

  static int32_t SetHistogram(ipmHost* record, const char* name, ipmHistogram* histogram) {
    Host* host = Find(record, "SetHistogram");
    if (host == nullptr) return 1;
    if (!CheckName(*host, name, "SetHistogram")) return 1;
    if (histogram == nullptr || histogram->combined == nullptr || histogram->red == nullptr ||
        histogram->green == nullptr || histogram->blue == nullptr) {
      host->RecordViolation(std::string("SetHistogram of \"") + name +
                            "\" without a complete histogram record");
      return 1;
    }
    HistogramRecord shown;
    shown.name = name;
    for (size_t level = 0; level < 256; ++level) {
      shown.combined[level] = histogram->combined[level];
      shown.red[level] = histogram->red[level];
      shown.green[level] = histogram->green[level];
      shown.blue[level] = histogram->blue[level];
    }
    std::lock_guard<std::mutex> lock(host->mutex_);
    host->histograms_.push_back(shown);
    return 0;
  }

  static int32_t SetImageLabel(ipmHost* record, const char* name, ipmBitmapHandle bitmap) {
    Host* host = Find(record, "SetImageLabel");
    if (host == nullptr) return 1;
    if (!CheckName(*host, name, "SetImageLabel")) return 1;
    ImageLabelRecord label;
    label.name = name;
    label.nullHandle = bitmap == nullptr;
    if (bitmap != nullptr) {
      BitmapPixels pixels;
      std::string error;
      if (ReadBitmap(bitmap, &pixels, &error)) {
        label.width = pixels.width;
        label.height = pixels.height;
        label.rgb = std::move(pixels.rgb);
      } else {
        host->RecordViolation(std::string("SetImageLabel of \"") + name + "\": " + error);
      }
    }
    std::lock_guard<std::mutex> lock(host->mutex_);
    host->labels_.push_back(std::move(label));
    return 0;
  }

  static int32_t SetText(ipmHost* record, const char* name, const char* text) {
    Host* host = Find(record, "SetText");
    if (host == nullptr) return 1;
    if (!CheckName(*host, name, "SetText")) return 1;
    if (text == nullptr) {
      host->RecordViolation(std::string("SetText of \"") + name + "\" without a text");
      return 1;
    }
    std::lock_guard<std::mutex> lock(host->mutex_);
    host->texts_.push_back(TextRecord{name, text});
    return 0;
  }

  // ---------------------------------------------------------- images

  static HostImage* FindImage(ipmImage* record, const char* service, const char* role) {
    HostImage* image = HostImage::FromRecord(record);
    if (image == nullptr) {
      UnboundViolations().Add(std::string(service) + " with a " + role +
                              " record the host did not make or has released");
    }
    return image;
  }

  static int32_t BlurImage(ipmImage* sourceRecord, ipmImage* destinationRecord, double radius,
                           const ipmRect* rect) {
    HostImage* source = FindImage(sourceRecord, "BlurImage", "source");
    HostImage* destination = FindImage(destinationRecord, "BlurImage", "destination");
    if (source == nullptr || destination == nullptr) return 1;
    if (rect == nullptr) {
      source->ReportViolation("BlurImage without a rectangle");
      return 1;
    }
    Host& host = ServicesHostOf(*source);
    std::optional<uint16_t> fill;
    BlurFunction blur;
    int32_t failure;
    {
      std::lock_guard<std::mutex> lock(host.mutex_);
      host.blurCalls_.push_back(BlurCall{*rect, radius});
      fill = host.workImageFill_;
      blur = host.blurOverride_;
      failure = host.failBlur_;
    }
    if (failure != 0) return failure;
    if (fill) {
      const ipmRect area = Intersect(*rect, destination->Extent());
      std::vector<uint16_t> row(size_t(std::max(area.width, 0)), *fill);
      for (int32_t y = area.y; y < area.y + area.height; ++y) {
        for (int p = 0; p < destination->Channels(); ++p) {
          destination->WriteRow(p, y, area.x, area.width, row.data());
        }
      }
      return 0;
    }
    if (blur) return blur(*source, *destination, radius, *rect);
    const int32_t status = ipm::host::BlurImage(*source, *destination, radius, *rect);
    if (status == 2) {
      source->ReportViolation("BlurImage into " + destination->Name() +
                              ", which differs in type or size");
    }
    return status;
  }

  static ipmImage* CreateImage(ipmImage* likeRecord, const ipmRect* rect) {
    HostImage* like = FindImage(likeRecord, "CreateImage", "model image");
    if (like == nullptr) return nullptr;
    if (rect == nullptr) {
      like->ReportViolation("CreateImage without a rectangle");
      return nullptr;
    }
    Host& host = ServicesHostOf(*like);
    {
      std::lock_guard<std::mutex> lock(host.mutex_);
      host.createImageCalls_.push_back(*rect);
      if (host.failCreateImage_) return nullptr;
    }
    std::unique_ptr<HostImage> work = HostImage::CreateWork(*like, *rect);
    // Pixels the blur leaves out stay recognisable: the pattern goes in
    // at the first use, and not where the blur writes first.
    work->FillUnwrittenOnFirstUse();
    ipmImage* result = work->Record();
    std::lock_guard<std::mutex> lock(host.mutex_);
    host.workImages_[result] = std::move(work);
    return result;
  }

  static ipmHistogram* GetHistogram(ipmImage* record) {
    HostImage* image = FindImage(record, "GetHistogram", "image");
    if (image == nullptr) return nullptr;
    Host& host = ServicesHostOf(*image);
    {
      std::lock_guard<std::mutex> lock(host.mutex_);
      if (host.failGetHistogram_) return nullptr;
    }
    // An image that gave up rows without their counts has no histogram to
    // hand out, as a host without the pixels would not.
    HistogramCounts counts;
    if (!CountLevels(*image, &counts)) return nullptr;
    return NewHistogramRecord(counts, &host);
  }

  static int32_t ReleaseImage(ipmImage* record) {
    HostImage* image = FindImage(record, "ReleaseImage", "work image");
    if (image == nullptr) return 1;
    if (!image->IsWorkImage()) {
      image->ReportViolation("ReleaseImage of an image CreateImage did not make");
      return 1;
    }
    const LockCounts locks = image->Locks();
    if (locks.open > 0) {
      image->ReportViolation("released with " + std::to_string(locks.open) + " lock(s) open");
    }
    Host& host = ServicesHostOf(*image);
    std::unique_ptr<HostImage> released;
    std::lock_guard<std::mutex> lock(host.mutex_);
    auto found = host.workImages_.find(record);
    if (found != host.workImages_.end()) {
      released = std::move(found->second);
      host.workImages_.erase(found);
    }
    return 0;
  }
};

namespace {

uint8_t IPM_CALL IsCancelledService(ipmHost* host) { return HostServices::IsCancelled(host); }

int32_t IPM_CALL GetParameterService(ipmHost* host, const char* name, int32_t* value) {
  return HostServices::GetParameter(host, name, value);
}
int32_t IPM_CALL SetParameterDefaultService(ipmHost* host, const char* name, int32_t value) {
  return HostServices::SetParameterDefault(host, name, value);
}
int32_t IPM_CALL GetColorParameterService(ipmHost* host, const char* name, double* rgb) {
  return HostServices::GetColorParameter(host, name, rgb);
}
int32_t IPM_CALL SetColorParameterDefaultService(ipmHost* host, const char* name,
                                                 const double* rgb) {
  return HostServices::SetColorParameterDefault(host, name, rgb);
}
int32_t IPM_CALL SetHistogramService(ipmHost* host, const char* name, ipmHistogram* histogram) {
  return HostServices::SetHistogram(host, name, histogram);
}
int32_t IPM_CALL SetImageLabelService(ipmHost* host, const char* name, ipmBitmapHandle bitmap) {
  return HostServices::SetImageLabel(host, name, bitmap);
}
int32_t IPM_CALL SetTextService(ipmHost* host, const char* name, const char* text) {
  return HostServices::SetText(host, name, text);
}

int32_t IPM_CALL BlurImageService(ipmImage* source, ipmImage* destination, double radius,
                                  const ipmRect* rect) {
  return HostServices::BlurImage(source, destination, radius, rect);
}
ipmImage* IPM_CALL CreateImageService(ipmImage* like, const ipmRect* rect) {
  return HostServices::CreateImage(like, rect);
}
ipmHistogram* IPM_CALL GetHistogramService(ipmImage* image) {
  return HostServices::GetHistogram(image);
}
int32_t IPM_CALL ReleaseImageService(ipmImage* image) { return HostServices::ReleaseImage(image); }

ipmParameterServices MakeParameterServices() {
  ipmParameterServices services{};
  services.GetParameter = &GetParameterService;
  services.SetParameterDefault = &SetParameterDefaultService;
  services.GetColorParameter = &GetColorParameterService;
  services.SetColorParameterDefault = &SetColorParameterDefaultService;
  services.SetHistogram = &SetHistogramService;
  services.SetImageLabel = &SetImageLabelService;
  services.SetText = &SetTextService;
  return services;
}

ipmImageServices MakeImageServices() {
  ipmImageServices services{};
  services.BlurImage = &BlurImageService;
  services.CreateImage = &CreateImageService;
  services.GetHistogram = &GetHistogramService;
  services.ReleaseImage = &ReleaseImageService;
  return services;
}

const ipmParameterServices kParameterServices = MakeParameterServices();
const ipmImageServices kImageServices = MakeImageServices();

}  // namespace

void InstallServices(HostRecord& record) {
  record.services.IsCancelled = &IsCancelledService;
  record.services.parameters = &kParameterServices;
  record.services.images = &kImageServices;
}

}  // namespace ipm::host
