#include "render_cases.h"

#include <cinttypes>
#include <cstdio>
#include <algorithm>
#include <map>
#include <memory>

#include "host/filter_instance.h"
#include "host/reference_host.h"
#include "host/render_driver.h"
#include "misaligned_call.h"
#include "test_images.h"
#include "host/embed/filter_host.h"
#include "tests/support/test_images.h"
#include "tests/support/test_host.h"

namespace conformance {
namespace {

// One set of control values, by name, with its text for the checksum line.
struct Settings {
  std::string text;
  std::vector<std::pair<std::string, int32_t>> values;
  std::vector<std::pair<std::string, ipm::host::Color>> colors;
};

// The controls of one kind, in document order.
std::vector<const ipm::embed::ControlInfo*> OfKind(const ipm::embed::UiModel& ui, ipm::embed::ControlKind kind) {
  std::vector<const ipm::embed::ControlInfo*> found;
  for (const ipm::embed::ControlInfo& control : ui.controls) {
    if (control.kind == kind) found.push_back(&control);
  }
  return found;
}

// The declared defaults, then variations that move every slider across its
// range and every pop-up through all its items.
std::vector<Settings> SettingsCases(const ipm::embed::UiModel& ui) {
  using ipm::embed::ControlKind;
  std::vector<Settings> cases(1);
  cases[0].text = "defaults";
  int32_t variations = 3;
  for (const auto* popup : OfKind(ui, ControlKind::kPopup)) variations = std::max(variations, popup->range.max + 1);
  static const ipm::host::Color kColors[] = {
      {1.0, 1.0, 1.0}, {0.8, 0.9, 1.0}, {1.0, 0.7, 0.4}, {0.5, 0.5, 0.5}, {0.2, 0.9, 0.3}, {0.0, 0.0, 0.0}};
  for (int32_t k = 1; k <= variations; ++k) {
    Settings s;
    int32_t j = 0;
    for (const auto* slider : OfKind(ui, ControlKind::kSlider)) {
      // Quarter steps of the range: min, 1/4, 1/2, 3/4, max.
      const int32_t value = slider->range.min + (slider->range.max - slider->range.min) * ((j++ + k) % 5) / 4;
      s.values.emplace_back(slider->name, value);
    }
    for (const auto* popup : OfKind(ui, ControlKind::kPopup)) {
      s.values.emplace_back(popup->name, k % (popup->range.max + 1));
    }
    for (const auto* picker : OfKind(ui, ControlKind::kColour)) {
      s.colors.emplace_back(picker->name, kColors[size_t(k) % (sizeof kColors / sizeof kColors[0])]);
    }
    for (const auto& [name, value] : s.values) {
      s.text += (s.text.empty() ? "" : ",") + name + ":" + std::to_string(value);
    }
    for (const auto& [name, c] : s.colors) {
      char text[96];
      std::snprintf(text, sizeof text, "%s%s:%.2f/%.2f/%.2f", s.text.empty() ? "" : ",", name.c_str(), c.red,
                    c.green, c.blue);
      s.text += text;
    }
    cases.push_back(s);
  }
  return cases;
}

// What the first level and layout gave for (image, settings, request grid);
// every other level, tile layout and thread count must give the same pixels.
std::map<std::string, uint64_t>& FirstChecksums() {
  static std::map<std::string, uint64_t> checksums;
  return checksums;
}

}  // namespace

void RenderModule(const ipmModuleFunctions& functions, const std::string& identifier,
                  const std::string& module, const std::string& level, Report& report) {
  ipmtest::TestHost host;
  ipmFilterInterface* created = functions.CreateFilter(host.Record(), identifier.c_str());
  if (!report.Expect(created != nullptr, module, "CreateFilter on the reference host failed")) return;
  // The host calls Render through a table whose Render entry misaligns the
  // stack as a host built by another compiler may (see misaligned_call.h).
  MisalignedRenderTable table(created);
  ipm::host::FilterInstance filter(host, table.Interface(), identifier);
  const std::string problem = ipm::host::FilterInstance::CheckInterface(table.Interface());
  if (!report.Expect(problem.empty(), module, "unusable filter interface: " + problem)) return;

  const char* document = nullptr;
  filter.GetUserInterface(&document);
  const ipm::embed::Result<ipm::embed::UiModel> ui = ipm::embed::ReadUiDocument(document != nullptr ? document : "");
  if (!report.Expect(ui.Ok(), module, "UI document: " + ui.Error().Message())) return;
  std::string error;

  for (const Settings& settings : SettingsCases(*ui)) {
    for (const auto& [name, value] : settings.values) host.SetValue(name, value);
    for (const auto& [name, c] : settings.colors) host.SetColor(name, c.red, c.green, c.blue);
    for (const ImageCase& image : ImageCases()) {
      for (const LayoutCase& layout : LayoutCases()) {
        const std::string what = "level=" + level + " image=" + image.Name() + " settings=" + settings.text +
                                 " layout=" + layout.name;
        // The first layout renders twice, into a destination of all zeros and
        // one of all maximum samples: a sample the filter leaves unwritten
        // makes the two differ.
        const bool checkWritten = &layout == &LayoutCases().front();
        std::unique_ptr<ipm::host::HostImage> destination;
        uint64_t prefilled = 0;
        for (int pass = checkWritten ? 0 : 1; pass < 2; ++pass) {
          auto source = MakeSource(image, layout.layout, &error);
          destination =
              ipmtest::NewImage(image.pixelType, image.width, image.height, layout.layout, &error);
          if (!report.Expect(source && destination, module, what + ": " + error)) return;
          source->BindHost(&host);
          destination->BindHost(&host);
          if (checkWritten) {
            destination->Fill(pass == 0 ? 0 : destination->MaxSample());
          } else {
            destination->Checks()->FillUnwritten();
          }

          ipm::host::RenderOptions options;
          options.tileWidth = layout.requestWidth;
          options.tileHeight = layout.requestHeight;
          options.threads = layout.threads;
          ipm::host::RenderReport result;
          const int32_t status = ipm::host::RenderImage(filter, *source, *destination, options, &result);
          report.Expect(status == 0, module, what + ": status " + std::to_string(status));
          report.Expect(result.Clean(), module, what + ": " + result.Describe());
          if (pass == 0) prefilled = ImageChecksum(*destination);
        }
        const uint64_t checksum = ImageChecksum(*destination);
        if (checkWritten) {
          report.Expect(prefilled == checksum, module, what + ": samples left unwritten");
        }
        char hex[24];
        std::snprintf(hex, sizeof hex, "%016" PRIx64, checksum);
        report.Line("render " + module + " " + what + " fnv1a64=" + hex);
        const std::string key = module + " " + image.Name() + " " + settings.text + " " +
                                std::to_string(layout.requestWidth) + "x" + std::to_string(layout.requestHeight);
        auto [first, inserted] = FirstChecksums().emplace(key, checksum);
        report.Expect(inserted || first->second == checksum, module,
                      what + ": pixels differ from another level, tile layout or thread count");
      }
    }
  }
}

}  // namespace conformance
