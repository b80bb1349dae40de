#include "filter_session.h"

#include <cmath>
#include <cstdio>

#include "cli_error.h"

namespace ipmhost {
namespace {

std::string FormatColour(const ipm::host::Color& colour) {
  // Levels as the filters take them: trunc(255 × component).
  auto level = [](double component) { return static_cast<int>(std::trunc(255.0 * component)); };
  char text[64];
  std::snprintf(text, sizeof text, "%.4g,%.4g,%.4g (#%02X%02X%02X)", colour.red, colour.green, colour.blue,
                level(colour.red), level(colour.green), level(colour.blue));
  return text;
}

}  // namespace

FilterSession::FilterSession(const FoundFilter& filter) : filter_(filter), host_(std::make_unique<ipm::host::Host>()) {
  std::string error;
  instance_ = filter_.module->CreateFilter(*host_, filter_.description.identifier, &error);
  if (!instance_) throw CliError(error);
  const char* document = nullptr;
  const int32_t status = instance_->GetUserInterface(&document);
  if (status != 0) {
    throw CliError("filter \"" + DisplayName() + "\": GetUserInterface returned status " + std::to_string(status));
  }
  ui_ = ParseUiDescription(document, DisplayName());
}

void FilterSession::ApplySettings(const std::vector<std::string>& assignments) {
  for (const std::string& assignment : assignments) {
    const ControlSetting setting = ParseControlSetting(assignment, ui_.controls, DisplayName());
    if (setting.kind == ControlKind::kColour) {
      host_->SetColor(setting.name, setting.colour[0], setting.colour[1], setting.colour[2]);
    } else {
      host_->SetValue(setting.name, setting.value);
    }
  }
}

std::string FilterSession::DeclaredDefault(const std::string& name) const {
  for (const ipm::host::ParameterDeclaration& declaration : host_->Declarations()) {
    if (declaration.name != name) continue;
    return declaration.isColor ? FormatColour(declaration.color) : std::to_string(declaration.value);
  }
  return "-";
}

}  // namespace ipmhost
