// Fuzz target: ipmhost's own parsing of what a user types, and the host's
// of what a module hands it. The first byte picks the parser, the rest is
// the text:
//   --set CONTROL=VALUE against the real controls of each filter's panel
//   (by name or alias; sliders, pop-ups by number or item name, colours as
//   "#RRGGBB" or "R,G,B"), --tile WxH,
//   --pick X,Y[,R], a filter's UI document, and the whole command line with
//   its thread, tile, level and quality options; a first byte of 248 and
//   above picks a preset file or an XMP packet with the run's settings.
// Every parser either accepts, with a result inside the ranges it promises,
// or refuses with a one-line message; nothing else escapes.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli_error.h"
#include "command_line.h"
#include "control_setting.h"
#include "eyedropper.h"
#include "host/embed/filter_host.h"
#include "host/embed/names.h"
#include "preset_file.h"
#include "settings_xmp.h"
#include "tile_size.h"

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& text) {
  std::fprintf(stderr, "ipmhost options fuzz: %s\ninput: \"%s\"\n", what.c_str(), text.c_str());
  std::abort();
}

void ExpectOneLine(const std::string& message, const std::string& text) {
  if (message.empty() || message.find_first_of("\r\n") != std::string::npos) {
    Fail("a refusal that is not one line: \"" + message + "\"", text);
  }
}

struct Panel {
  std::string name;
  std::vector<ipm::embed::ControlInfo> controls;
};

// The panels of the filters the build made, from their own documents. The
// modules stay loaded: the fuzzing engine keeps counting in their code.
const std::vector<Panel>& Panels() {
  static std::vector<ipm::embed::Catalog> modules;
  static const std::vector<Panel> panels = [] {
    std::vector<Panel> all;
    std::stringstream list(IPM_FUZZ_MODULES);
    for (std::string file; std::getline(list, file, ',');) {
      ipm::embed::Result<ipm::embed::Catalog> module = ipm::embed::Catalog::Load(std::string(IPM_MODULE_DIR) + "/" + file);
      if (!module.Ok()) Fail(module.Error().Message(), file);
      const std::string identifier = module->Filters().front().identifier;
      ipm::embed::Result<ipm::embed::Filter> filter = module->Create(identifier);
      if (!filter.Ok()) Fail("no UI document: " + filter.Error().Message(), file);
      all.push_back(Panel{identifier, filter->Ui().controls});
      modules.push_back(std::move(module.Value()));
    }
    return all;
  }();
  return panels;
}

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

int HexLevel(const std::string& text, int component) {
  return std::stoi(text.substr(1 + 2 * size_t(component), 2), nullptr, 16);
}

void CheckControlSetting(const Panel& panel, const std::string& text) {
  ipmhost::ControlSetting setting;
  try {
    setting = ipmhost::ParseControlSetting(text, panel.controls, panel.name);
  } catch (const ipmhost::CliError& error) {
    if (error.Status() != ipmhost::kExitUsage) Fail("a refusal that is not a usage error", text);
    ExpectOneLine(error.what(), text);
    return;
  }
  const std::string typed = text.substr(0, text.find('='));
  const std::string value = text.substr(text.find('=') + 1);
  const ipm::embed::ControlInfo* control = nullptr;
  for (const ipm::embed::ControlInfo& candidate : panel.controls) {
    if (candidate.name == setting.name) control = &candidate;
  }
  if (control == nullptr) Fail("accepted for a control the panel does not have", text);
  // The control's name in any case, or its alias as typed.
  if (Lower(typed) != Lower(control->name) && (control->alias.empty() || ipm::embed::NameKey(typed) != control->alias)) {
    Fail("accepted \"" + typed + "\" for " + control->name, text);
  }
  if (setting.kind != control->kind) Fail("accepted as the wrong kind of control", text);
  if (control->kind != ipm::embed::ControlKind::kColour) {
    if (!control->range.Contains(setting.value)) Fail("accepted a value outside the range", text);
    const bool number = !value.empty() && value.find_first_not_of("-0123456789") == std::string::npos;
    if (number ? std::strtol(value.c_str(), nullptr, 10) != setting.value
               : control->kind != ipm::embed::ControlKind::kPopup ||
                     ipm::embed::NameKey(value) != ipm::embed::NameKey(control->itemNames[size_t(setting.value)])) {
      Fail("accepted another value", text);
    }
    return;
  }
  for (int c = 0; c < 3; ++c) {
    const double component = setting.colour[size_t(c)];
    if (!std::isfinite(component) || component < 0.0 || component > 1.0) {
      Fail("accepted a colour component outside 0..1", text);
    }
    // The filter turns a component into trunc(255 × component): "#RRGGBB"
    // must come back as the levels typed.
    if (value.size() == 7 && value[0] == '#' && int(std::trunc(255.0 * component)) != HexLevel(value, c)) {
      Fail("a hexadecimal level that does not come back", text);
    }
  }
}

void CheckTileSize(const std::string& text) {
  ipmhost::TileSize size{-7, -7};
  const std::string why = ipmhost::ParseTileSize(text, &size);
  if (!why.empty()) {
    ExpectOneLine(why, text);
    if (size.width != -7 || size.height != -7) Fail("a refused tile size changed the result", text);
    return;
  }
  const bool inRange = size.width >= 0 && size.width <= 65536 && size.height >= 0 && size.height <= 65536;
  if (!inRange || (size.width == 0) != (size.height == 0)) Fail("accepted a tile size outside its range", text);
}

void CheckPixelPosition(const std::string& text) {
  ipmhost::PixelPosition position{-7, -7};
  const std::string why = ipmhost::ParsePixelPosition(text, &position);
  if (!why.empty()) {
    ExpectOneLine(why, text);
    if (position.x != -7 || position.y != -7) Fail("a refused position changed the result", text);
    return;
  }
  if (position.x < 0 || position.y < 0 || position.radius < 0) Fail("accepted a negative position or radius", text);
}

// A preset's form: refused with "FILE:LINE: ..." on one line, or entries
// whose lines lie within the text, in order.
void CheckPreset(const std::string& text) {
  ipmhost::Preset preset;
  try {
    preset = ipmhost::ParsePreset(text, "p");
  } catch (const ipmhost::CliError& error) {
    if (error.Status() != ipmhost::kExitUsage) Fail("a refusal that is not a usage error", text);
    if (std::string(error.what()).rfind("p:", 0) != 0) Fail("a refusal that names no line", text);
    ExpectOneLine(error.what(), text);
    return;
  }
  const long lines = 1 + std::count(text.begin(), text.end(), '\n');
  int previous = 0;
  for (const ipmhost::PresetEntry& entry : preset.entries) {
    if (entry.line < previous || entry.line < 1 || entry.line > lines) Fail("an entry on a line the text lacks", text);
    if (entry.assignment.find('=') == std::string::npos) Fail("an entry that is no assignment", text);
    previous = entry.line;
  }
}

// Any packet: the settings go in (or it is kept as it was, with a reason),
// and what went in reads back.
void CheckXmp(const std::string& text) {
  ipmhost::SettingsRecord record{"A <b> & \"c\"", "vt2::Fuzz", {{"slider1val", "40"}, {"advancedColor1", "1,0.5,0"}}};
  ipmhost::SettingsInXmp(text);
  std::string problem;
  const std::string merged = ipmhost::XmpWithSettings(text, record, &problem);
  if (!problem.empty()) {
    if (merged != text) Fail("a packet that could not take the settings was changed", text);
    return;
  }
  const std::optional<ipmhost::SettingsRecord> back = ipmhost::SettingsInXmp(merged);
  if (!back || back->identifier != record.identifier || back->filterName != record.filterName ||
      back->values.size() != record.values.size()) {
    Fail("the settings written do not read back", text);
  }
}

void CheckUiDocument(const std::string& text) {
  const ipm::embed::Result<ipm::embed::UiModel> ui = ipm::embed::ReadUiDocument(text);
  if (!ui.Ok()) {
    ExpectOneLine(ui.Error().Message(), text);
    return;
  }
  for (const ipm::embed::ControlInfo& control : ui->controls) {
    if (control.name.empty()) Fail("accepted a control without a name", text);
    if (control.kind == ipm::embed::ControlKind::kPopup && control.range.max + 1 != int(control.itemPictures.size())) {
      Fail("a pop-up whose range is not its items", text);
    }
  }
}

// Words split at zero bytes, as a shell hands them over.
void CheckCommandLine(const std::string& text) {
  std::vector<std::string> words = {"ipmhost"};
  std::string word;
  for (const char c : text) {
    if (c == '\0') {
      words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  words.push_back(word);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  ipmhost::CommandLineParser parser;
  try {
    parser.App().parse(int(words.size()), argv.data());
  } catch (const CLI::ParseError& error) {
    ExpectOneLine(ipmhost::OneLine(error.what()), text);
    return;
  }
  if (parser.Chosen() != ipmhost::Command::kApply) return;
  const ipmhost::ApplyOptions& apply = parser.Parsed().apply;
  if (apply.threads < 0 || apply.threads > 1024) Fail("accepted " + std::to_string(apply.threads) + " threads", text);
  const ipmhost::TileSize& tile = apply.tile;
  if (tile.width < 0 || tile.width > 65536 || tile.height < 0 || tile.height > 65536 ||
      (tile.width == 0) != (tile.height == 0)) {
    Fail("accepted a tile of " + std::to_string(tile.width) + " x " + std::to_string(tile.height), text);
  }
  if (apply.save.jpegQuality < 1 || apply.save.jpegQuality > 100) Fail("accepted a JPEG quality outside 1..100", text);
  const bool knownLevel = apply.level.empty() || apply.level == "ANSIC" || apply.level == "SSE" ||
                          apply.level == "SSE2" || apply.level == "ALTIVEC";
  if (!knownLevel) Fail("accepted the level \"" + apply.level + "\"", text);
  ipmhost::PixelPosition ignored;
  if (!apply.pick.empty() && !ipmhost::ParsePixelPosition(apply.pick, &ignored).empty()) {
    Fail("accepted the position \"" + apply.pick + "\"", text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
  if (data[0] >= 248) {
    if (data[0] % 2 == 0) {
      CheckPreset(text);
    } else {
      CheckXmp(text);
    }
    return 0;
  }
  switch (data[0] % 5) {
    case 0: {
      const std::vector<Panel>& panels = Panels();
      CheckControlSetting(panels[data[1] % panels.size()], text);
      break;
    }
    case 1: CheckTileSize(text); break;
    case 2: CheckPixelPosition(text); break;
    case 3: CheckUiDocument(text); break;
    default: CheckCommandLine(text); break;
  }
  return 0;
}
