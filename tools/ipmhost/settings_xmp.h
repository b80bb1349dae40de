// The run's settings in the output's XMP, as editors keep their history
// there: one rdf:Description of our own namespace,
//   <rdf:Description rdf:about="" xmlns:ipmhost="urn:oru-vivetone:ipmhost:1">
//    <ipmhost:Filter>Photo Styler</ipmhost:Filter>
//    <ipmhost:Identifier>vt2::PhotoStyler</ipmhost:Identifier>
//    <ipmhost:Settings><rdf:Seq><rdf:li>slider1val=40</rdf:li>...</rdf:Seq></ipmhost:Settings>
//   </rdf:Description>
// beside what the input's packet holds. A run records its own settings
// only: those an earlier run left in the input are replaced.
#pragma once

#include <optional>
#include <string>

#include "settings_record.h"

namespace ipmhost {

constexpr const char* kSettingsNamespace = "urn:oru-vivetone:ipmhost:1";

// The XMP packet for the output: `input` (the input's packet; empty for
// none) with `record` in it. When `input` is not an RDF packet that can be
// added to, it is kept as it is, and `*problem` says why the settings are
// not recorded.
std::string XmpWithSettings(const std::string& input, const SettingsRecord& record, std::string* problem);

// The settings an XMP packet records; nullopt when it records none (or is
// not well-formed).
std::optional<SettingsRecord> SettingsInXmp(const std::string& xmp);

}  // namespace ipmhost
