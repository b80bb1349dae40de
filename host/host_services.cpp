/*
 * Carries calls made through the plain C function tables over to C++ objects. Each function in
 * HostServices looks up the object behind the record it receives; host calls then run on that
 * Host, image services on the host that ServicesHostOf gives for the image, and region locks on
 * the image itself. A failed lookup is turned into an ordinary return value. The tables are
 * constant and shared, so InstallServices and ImageOperations only hand out references to them.
 */
#include "host/host_services.h"

#include <string>

#include "host/host_image.h"
#include "host/reference_host.h"
#include "host/violation_log.h"

namespace ipm::host {

// The members are static because the tables hold plain function pointers, which cannot carry an
// object; the record in the first argument stands in for `this`. After a failed lookup the answer
// fits the return type: kUndeclaredParameter for parameter values and defaults, 1 for the other
// status codes, null from CreateImage, 0 from IsCancelled.
struct HostServices {
  // With no Host found there is no host to report to, so the violation goes to the unbound log.
  // `service` is the only clue to the call in that text, so each caller passes its own name.
  static Host* Find(ipmHost* record, const char* service) {
    Host* host = Host::FromRecord(record);
    if (host == nullptr) {
      UnboundViolations().Add(std::string(service) + " with a host record the host did not make");
    }
    return host;
  }

  // `role` tells the records of one call apart: a bad second record in BlurImage is logged as
  // "BlurImage with a destination record ...".
  static HostImage* FindImage(ipmImage* record, const char* service, const char* role) {
    HostImage* image = HostImage::FromRecord(record);
    if (image == nullptr) {
      UnboundViolations().Add(std::string(service) + " with a " + role +
                              " record the host did not make or has released");
    }
    return image;
  }

  // A bad record reads as "not cancelled", so it does not by itself end a render.
  static uint8_t IPM_CALL IsCancelled(ipmHost* record) {
    Host* host = Find(record, "IsCancelled");
    return host != nullptr ? host->IsCancelled() : 0;
  }
  // When the lookup fails, *value is left as it was; only the return code tells the caller not to
  // use it.
  static int32_t IPM_CALL GetParameter(ipmHost* record, const char* name, int32_t* value) {
    Host* host = Find(record, "GetParameter");
    return host != nullptr ? host->GetParameter(name, value) : kUndeclaredParameter;
  }
  static int32_t IPM_CALL SetParameterDefault(ipmHost* record, const char* name, int32_t value) {
    Host* host = Find(record, "SetParameterDefault");
    return host != nullptr ? host->SetParameterDefault(name, value) : kUndeclaredParameter;
  }
  static int32_t IPM_CALL GetColorParameter(ipmHost* record, const char* name, double* rgb) {
    Host* host = Find(record, "GetColorParameter");
    return host != nullptr ? host->GetColorParameter(name, rgb) : kUndeclaredParameter;
  }
  static int32_t IPM_CALL SetColorParameterDefault(ipmHost* record, const char* name, const double* rgb) {
    Host* host = Find(record, "SetColorParameterDefault");
    return host != nullptr ? host->SetColorParameterDefault(name, rgb) : kUndeclaredParameter;
  }
  static int32_t IPM_CALL SetHistogram(ipmHost* record, const char* name, ipmHistogram* histogram) {
    Host* host = Find(record, "SetHistogram");
    return host != nullptr ? host->SetHistogram(name, histogram) : 1;
  }
  static int32_t IPM_CALL SetImageLabel(ipmHost* record, const char* name, ipmBitmapHandle bitmap) {
    Host* host = Find(record, "SetImageLabel");
    return host != nullptr ? host->SetImageLabel(name, bitmap) : 1;
  }
  static int32_t IPM_CALL SetText(ipmHost* record, const char* name, const char* text) {
    Host* host = Find(record, "SetText");
    return host != nullptr ? host->SetText(name, text) : 1;
  }

  static int32_t IPM_CALL BlurImage(ipmImage* sourceRecord, ipmImage* destinationRecord, double radius,
                                    const ipmRect* rect) {
    // Both lookups run before either result is tested, so a call with two bad records leaves two
    // reports.
    HostImage* source = FindImage(sourceRecord, "BlurImage", "source");
    HostImage* destination = FindImage(destinationRecord, "BlurImage", "destination");
    if (source == nullptr || destination == nullptr) return 1;
    if (rect == nullptr) {
      // An image is known from here on, so the violation is reported through it and not in the
      // unbound log.
      source->ReportViolation("BlurImage without a rectangle");
      return 1;
    }
    return ServicesHostOf(*source).BlurImage(*source, *destination, radius, *rect);
  }
  static ipmImage* IPM_CALL CreateImage(ipmImage* likeRecord, const ipmRect* rect) {
    HostImage* like = FindImage(likeRecord, "CreateImage", "model image");
    if (like == nullptr) return nullptr;
    if (rect == nullptr) {
      like->ReportViolation("CreateImage without a rectangle");
      return nullptr;
    }
    return ServicesHostOf(*like).CreateImage(*like, *rect);
  }
  static ipmHistogram* IPM_CALL GetHistogram(ipmImage* record) {
    // Looked up without FindImage, so a failed lookup adds no unbound violation here.
    // UnknownImagesHost() takes the call instead, and gets the raw record together with a null
    // image.
    HostImage* image = HostImage::FromRecord(record);
    Host& host = image != nullptr ? ServicesHostOf(*image) : UnknownImagesHost();
    return host.GetHistogram(record, image);
  }
  static int32_t IPM_CALL ReleaseImage(ipmImage* record) {
    HostImage* image = FindImage(record, "ReleaseImage", "work image");
    return image != nullptr ? ServicesHostOf(*image).ReleaseImage(*image) : 1;
  }

  static int32_t IPM_CALL LockRegion(ipmImage* record, const ipmRect* rect, int32_t mode, ipmTileSet* set) {
    HostImage* image = FindImage(record, "LockRegion", "image");
    if (image != nullptr) return image->LockRegion(rect, mode, set);
    // Emptied so that a module that ignores the return code does not go on to use tiles left in
    // the set by an earlier lock.
    if (set != nullptr) *set = ipmTileSet{};
    return 1;
  }
  // Unlike LockRegion, this leaves the set as it is when the record is not found.
  static int32_t IPM_CALL UnlockRegion(ipmImage* record, ipmTileSet* set) {
    HostImage* image = FindImage(record, "UnlockRegion", "image");
    return image != nullptr ? image->UnlockRegion(set) : 1;
  }
};

namespace {

// The braces zero the whole table first, so an entry that is not assigned below is null and not
// garbage. MakeImageServices relies on the same.
ipmParameterServices MakeParameterServices() {
  ipmParameterServices services{};
  services.GetParameter = &HostServices::GetParameter;
  services.SetParameterDefault = &HostServices::SetParameterDefault;
  services.GetColorParameter = &HostServices::GetColorParameter;
  services.SetColorParameterDefault = &HostServices::SetColorParameterDefault;
  services.SetHistogram = &HostServices::SetHistogram;
  services.SetImageLabel = &HostServices::SetImageLabel;
  services.SetText = &HostServices::SetText;
  return services;
}

ipmImageServices MakeImageServices() {
  ipmImageServices services{};
  services.BlurImage = &HostServices::BlurImage;
  services.CreateImage = &HostServices::CreateImage;
  services.GetHistogram = &HostServices::GetHistogram;
  services.ReleaseImage = &HostServices::ReleaseImage;
  return services;
}

const ipmParameterServices kParameterServices = MakeParameterServices();
const ipmImageServices kImageServices = MakeImageServices();
const ipmImageOperations kOperations = {&HostServices::LockRegion, &HostServices::UnlockRegion};

}  // namespace

// Stores pointers to the shared tables, not copies, so every record filled here uses the same
// ones. Other fields of the record are left to the caller.
void InstallServices(ipmHost& record) {
  record.IsCancelled = &HostServices::IsCancelled;
  record.parameters = &kParameterServices;
  record.images = &kImageServices;
}

const ipmImageOperations& ImageOperations() { return kOperations; }

}  // namespace ipm::host
