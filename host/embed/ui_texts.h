// The host's texts for what a UI document and a filter show, from the
// string table (host/string_table.h). For the embedding interface's
// implementation alone.
#pragma once

#include <string>

#include "host/embed/filter_host.h"

namespace ipm::embed {

// "SkylightFilter" of "vt2::SkylightFilter".
std::string ClassName(const std::string& identifier);

// The captions, aliases, help lines, angles, item names, tab captions and
// statistics' captions and meanings of `ui`, for the filter class
// `filterClass`.
void AddTexts(UiModel& ui, const std::string& filterClass);

// What the filter of class `filterClass` does, one line; "" without a text.
std::string FilterDescription(const std::string& filterClass);

// What the clipping statistic `label` ("RedIntegral") measures; "" without a text.
std::string StatisticMeaning(const std::string& label);

}  // namespace ipm::embed
