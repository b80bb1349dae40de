// A small stand-in module for the end-to-end tests, written straight against
// the shared records so that it depends on nothing but them. Its one filter,
// "test::Paint", fills every rectangle with the colour of its colour control
// and reports what it was given through the four statistics texts. Compile
// definitions turn it into the faulty modules the tests need:
//   FAKE_RENDER_STATUS=n   Render returns n
//   FAKE_RAISE=signal      Render raises the signal (SIGINT: as a user's
//                          Ctrl-C would), then stops at the next row if
//                          IsCancelled asks it to
//   FAKE_MODULE_VERSION=n  the module function table claims version n
//   FAKE_LOCK_LEFT_OPEN    Render leaves a read lock of the source open, which
//                          only a host that checks its modules' rules sees
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "module/ipm_records.h"

#ifndef FAKE_MODULE_VERSION
#define FAKE_MODULE_VERSION 2
#endif

namespace {

const char kDocument[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ipm>
<uidescription name="Paint" helpurl="none">
<row>
<tab name="Tabs">
<tabcontrol name="TabControl">
<textitem name="BasicTab" text="@test.Tab.Basic"/>
<textitem name="AdvancedTab" text="@test.Tab.Advanced"/>
</tabcontrol>
<tabpage>
<row>
<control>
<slider unit="%">
<textitem name="slider1val" text="@test.Paint.slider1"/>
<minvalue>-20</minvalue>
<maxvalue>20</maxvalue>
<minproposed>-5</minproposed>
<maxproposed>5</maxproposed>
</slider>
</control>
</row>
<row>
<col><control><label><textitem name="popupLabel" text="@test.Paint.slider2"/></label></control></col>
<col><control><combobox title="Select Value">
<imageitem name="popup" image="popupa1"/>
<imageitem name="popup" image="popupa2"/>
<imageitem name="popup" image="popupa3"/>
</combobox></control></col>
</row>
<row>
<col><control><label><textitem name="Color" text="@test.Paint.slider3"/></label></control></col>
<col><control><colorpicker name="advancedColor1" eyedropper="true"/></control></col>
</row>
</tabpage>
<tabpage>
<row><control><histogram name="AdvancedHistogram" view="vtAdvanced" backgroundColor="FFFFFF"/></control></row>
</tabpage>
</tab>
</row>
</uidescription>
</ipm>
)";

struct PaintFilter {
  ipmFilterInterface table;  // first: the interface address is the object's
  ipmHost* host;
  int32_t slider = 0;
  int32_t popup = 0;
  double colour[3] = {0, 0, 0};
};

PaintFilter* Self(ipmFilterInterface* fi) { return static_cast<PaintFilter*>(static_cast<void*>(fi->self)); }

int32_t IPM_CALL Release(ipmFilterInterface* fi) {
  delete Self(fi);
  return 0;
}

int32_t IPM_CALL DescribeOutput(ipmFilterInterface*, ipmFormatRequest* request) {
  std::memcpy(request->output, request->input, sizeof request->input);
  return 0;
}

int32_t IPM_CALL GetRegionOfInterest(ipmFilterInterface*, ipmRegionRequest* request) {
  request->needed = request->requested;
  return 0;
}

int32_t IPM_CALL GetUserInterface(ipmFilterInterface*, const char** document) {
  *document = kDocument;
  return 0;
}

int32_t IPM_CALL Prepare(ipmFilterInterface* fi, ipmRenderRequest* request) {
  if (request->rect.height != 0) return 0;
  PaintFilter* f = Self(fi);
  f->host->parameters->GetParameter(f->host, "slider1val", &f->slider);
  f->host->parameters->GetParameter(f->host, "popup", &f->popup);
  return f->host->parameters->GetColorParameter(f->host, "advancedColor1", f->colour);
}

int32_t IPM_CALL Render(ipmFilterInterface* fi, ipmRenderRequest* request) {
#ifdef FAKE_RENDER_STATUS
  (void)fi;
  (void)request;
  return FAKE_RENDER_STATUS;
#else
  PaintFilter* f = Self(fi);
  ipmImage* destination = request->destination;
  const bool wide = destination->pixelType == 16 || destination->pixelType == 48;
  ipmTileSet set{};
  destination->operations->LockRegion(destination, &request->rect, ipmLockWrite, &set);
#ifdef FAKE_LOCK_LEFT_OPEN
  ipmTileSet forgotten{};
  request->source->operations->LockRegion(request->source, &request->rect, ipmLockRead, &forgotten);
#endif
#ifdef FAKE_RAISE
  // Once, as one Ctrl-C would, whichever render thread gets here first.
  static std::atomic<bool> raised{false};
  if (!raised.exchange(true)) std::raise(FAKE_RAISE);
#endif
  if (set.count > 0) {
    const ipmTile& tile = set.tiles[0];
    for (int32_t y = request->rect.y; y < request->rect.y + request->rect.height; ++y) {
      if (f->host->IsCancelled(f->host) != 0) break;
      for (int plane = 0; plane < 3; ++plane) {
        const auto level = static_cast<uint32_t>(255.0 * f->colour[plane]);
        uint8_t* row = tile.data + plane * tile.planeStride + (y - tile.y) * tile.rowStride;
        for (int32_t x = request->rect.x - tile.x; x < request->rect.x - tile.x + request->rect.width; ++x) {
          if (wide) {
            const auto sample = static_cast<uint16_t>(level * 257);
            std::memcpy(row + 2 * x, &sample, 2);
          } else {
            row[x] = static_cast<uint8_t>(level);
          }
        }
      }
    }
  }
  destination->operations->UnlockRegion(destination, &set);
  return 0;
#endif
}

int32_t IPM_CALL ButtonPressed(ipmFilterInterface*, ipmControlEvent*) { return 0; }

int32_t IPM_CALL IsControlEnabled(ipmFilterInterface*, ipmControlQuery* query) {
  query->enabled = 1;
  return 0;
}

// The statistics texts tell the tests what reached the filter.
int32_t IPM_CALL UpdateDisplay(ipmFilterInterface* fi, ipmDisplayRequest* request) {
  PaintFilter* f = Self(fi);
  char text[64];
  std::snprintf(text, sizeof text, "slider=%d", static_cast<int>(f->slider));
  f->host->parameters->SetText(f->host, "RedIntegral", text);
  std::snprintf(text, sizeof text, "popup=%d", static_cast<int>(f->popup));
  f->host->parameters->SetText(f->host, "GreenIntegral", text);
  const char* level = std::getenv("PHOTARIS_IMPLSEL");
  std::snprintf(text, sizeof text, "level=%s", level != nullptr ? level : "none");
  f->host->parameters->SetText(f->host, "OrangeIntegral", text);
  std::snprintf(text, sizeof text, "colour=%d,%d,%d", static_cast<int>(255.0 * f->colour[0]),
                static_cast<int>(255.0 * f->colour[1]), static_cast<int>(255.0 * f->colour[2]));
  f->host->parameters->SetText(f->host, "BlueIntegral", text);
  // Bars: the combined count of every level, red for level 0 .. 127, blue above.
  ipmHistogram* histogram = f->host->images->GetHistogram(request->image);
  if (histogram != nullptr) {
    for (int i = 0; i < 256; ++i) {
      histogram->combined[i] = histogram->red[i] + histogram->green[i] + histogram->blue[i];
      histogram->red[i] = i < 128 ? 1.0 : 0.0;
      histogram->green[i] = 0.0;
      histogram->blue[i] = i < 128 ? 0.0 : 1.0;
    }
    f->host->parameters->SetHistogram(f->host, "AdvancedHistogram", histogram);
    histogram->release(histogram);
  }
  return 0;
}

int32_t IPM_CALL QueryOptions(ipmFilterInterface*, ipmOptionsQuery* query) {
  query->flagA = 1;
  query->flagB = 1;
  return 0;
}

int32_t IPM_CALL QueryA(ipmFilterInterface*, void*) { return 1; }
int32_t IPM_CALL QueryB(ipmFilterInterface*, void*) { return 0; }

ipmFilterInterface* IPM_CALL CreateFilter(ipmHost* host, const char* identifier);
ipmModuleInfo* IPM_CALL GetModuleInfo();
void IPM_CALL ShowAbout(void*) {}

// Only CreateFilter would call the factory; the host needs one to be there.
ipmFilter* IPM_CALL UnusedFactory(ipmHost*) { return nullptr; }

ipmFilterEntry g_entry = {nullptr, "test::Paint", "Paint", "Tests", 2, UnusedFactory};
ipmModuleInfo g_info = {2, "Tests", &g_entry, "@test.about"};
const ipmModuleFunctions g_functions = {FAKE_MODULE_VERSION, GetModuleInfo, CreateFilter, ShowAbout};

ipmModuleInfo* IPM_CALL GetModuleInfo() { return &g_info; }

ipmFilterInterface* IPM_CALL CreateFilter(ipmHost* host, const char* identifier) {
  if (std::strcmp(identifier, g_entry.identifier) != 0) return nullptr;
  PaintFilter* f = new (std::nothrow) PaintFilter{};
  if (f == nullptr) return nullptr;
  f->host = host;
  f->table = {3,           reinterpret_cast<ipmFilter*>(f), Release,       DescribeOutput, GetRegionOfInterest,
              GetUserInterface, Prepare,  Render,  ButtonPressed, IsControlEnabled, UpdateDisplay,
              QueryOptions, QueryA,       QueryB};
  host->parameters->SetParameterDefault(host, "slider1val", 0);
  host->parameters->SetParameterDefault(host, "popup", 0);
  const double colour[3] = {1.0, 0.5, 0.25};
  host->parameters->SetColorParameterDefault(host, "advancedColor1", colour);
  return &f->table;
}

}  // namespace

IPM_EXPORT const ipmModuleFunctions* IPM_CALL IPMGETFUNCTIONS() { return &g_functions; }
