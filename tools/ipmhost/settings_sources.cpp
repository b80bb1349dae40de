/*
 * Turns control settings kept as text into values of a filter session, and writes a session's
 * settings out as a preset. Recorded XMP values and preset entries both become assignments that go
 * through ParseControlSetting and then Apply, so they are read by the same rules. The filter a
 * source names is compared with the session's before its first value is applied. Values are
 * applied one at a time and nothing here undoes them, so an error midway leaves the earlier ones
 * in the session.
 */
#include "settings_sources.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <vips/vips8>

#include "cli_error.h"
#include "input_file.h"
#include "preset_file.h"
#include "settings_xmp.h"
#include "vips_support.h"

namespace ipmhost {
namespace {

// "the settings are for "Skylight Filter" (vt2::SkylightFilter), not "Photo Styler" (vt2::PhotoStyler)"
std::string ForAnotherFilter(const std::string& named, const ipm::embed::FilterInfo& info) {
  return "the settings are for " + named + ", not \"" + info.displayName + "\" (" + info.identifier + ")";
}

// The preset file whole, at most kMaxPresetBytes of it: a device or pipe
// that never ends is refused, not read without end.
std::string ReadPresetText(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw CliError(path + ": cannot read the preset: " + std::strerror(errno), kExitUsage);
  std::string text;
  char buffer[16384];
  std::size_t got = 0;
  // The size is tested before each append, so the text can pass the limit by at most one buffer
  // (16 KiB); that excess is what the check after the loop recognises.
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() <= kMaxPresetBytes) {
    text.append(buffer, got);
  }
  const bool failed = std::ferror(file) != 0;
  // Saved before fclose, which may change errno.
  const int error = errno;
  std::fclose(file);
  if (failed) throw CliError(path + ": cannot read the preset: " + std::strerror(error), kExitUsage);
  if (text.size() > kMaxPresetBytes) {
    throw CliError(path + ": too large for a preset (at most " + std::to_string(kMaxPresetBytes >> 10) + " KiB)",
                   kExitUsage);
  }
  return text;
}

void ApplyPreset(FilterSession& session, const std::string& path) { ApplyPresetText(session, ReadPresetText(path), path); }

}  // namespace

void ApplyPresetText(FilterSession& session, const std::string& text, const std::string& file) {
  const Preset preset = ParsePreset(text, file);
  // A preset that names no filter is taken for whichever filter the session has.
  if (!preset.filter.empty() && !PresetNamesFilter(preset.filter, session.Info())) {
    throw CliError(file + ":" + std::to_string(preset.filterLine) + ": " +
                       ForAnotherFilter("\"" + preset.filter + "\"", session.Info()),
                   kExitUsage);
  }
  for (const PresetEntry& entry : preset.entries) {
    session.Apply(ParseControlSetting(entry.assignment, session.Ui().controls, session.DisplayName(),
                                      file + ":" + std::to_string(entry.line) + ":"));
  }
}

namespace {

std::string XmpOf(const std::string& path) {
  std::string note;
  vips::VImage image = OpenPictureFile(InputFile::Open(path, true), &note);
  if (image.get_typeof("xmp-data") == 0) return {};
  size_t length = 0;
  // The blob belongs to the image, which ends with this function, so its bytes are copied out by
  // length.
  const void* data = image.get_blob("xmp-data", &length);
  return std::string(static_cast<const char*>(data), length);
}

void ApplyRecordedSettings(FilterSession& session, const std::string& path) {
  const std::string xmp = XmpOf(path);
  if (xmp.empty()) throw CliError(path + ": holds no XMP, so no settings of an ipmhost run", kExitUsage);
  const std::optional<SettingsRecord> record = SettingsInXmp(xmp);
  if (!record) throw CliError(path + ": its XMP records no settings of an ipmhost run", kExitUsage);
  // The identifier decides; the filter's display name only serves the message.
  if (record->identifier != session.Info().identifier) {
    throw CliError(path + ": " +
                       ForAnotherFilter("\"" + record->filterName + "\" (" + record->identifier + ")", session.Info()),
                   kExitUsage);
  }
  for (const NamedValue& value : record->values) {
    session.Apply(ParseControlSetting(value.name + "=" + value.value, session.Ui().controls, session.DisplayName(),
                                      path + ":"));
  }
}

}  // namespace

void ApplySettingsOptions(FilterSession& session, const SettingsOptions& options) {
  if (!options.settingsFrom.empty()) ApplyRecordedSettings(session, options.settingsFrom);
  if (!options.preset.empty()) ApplyPreset(session, options.preset);
  session.ApplySettings(options.settings);
}

void WritePresetFile(const FilterSession& session, const std::string& temporaryPath, const std::string& shownPath) {
  const std::string text = FormatPreset(session.Record(), WantsJsonPreset(shownPath));
  std::FILE* file = std::fopen(temporaryPath.c_str(), "wb");
  bool ok = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Taken before fclose can overwrite it.
  int error = errno;
  // Buffered bytes may reach the disk only at fclose, so a full disk can first show here. An
  // earlier failure keeps its own error.
  if (file != nullptr && std::fclose(file) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) throw CliError(shownPath + ": cannot write: " + std::strerror(error));
}

}  // namespace ipmhost
