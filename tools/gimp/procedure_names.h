// How a filter appears in the editor's procedure database and menus.
#pragma once

#include <string>

namespace vtgimp {

// "vt2::SkylightFilter" gives "plug-in-vt2-skylight-filter": the prefix
// before "::", then the class name with a hyphen before each word, lower
// case. Anything but letters and digits in the identifier becomes a hyphen,
// so the name is always one the database accepts.
std::string ProcedureName(const std::string& identifier);

// "Oru Vivetone 2.0: Traditional" gives
// "<Image>/Filters/Oru Vivetone 2.0/Traditional": each ": " opens a sub-menu.
// A slash inside a part becomes a bar and an underscore is doubled, so that
// they stay text, not menu levels or mnemonics.
std::string MenuPath(const std::string& category);

// The menu label: the display name with a trailing ellipsis, since the
// procedure opens a dialog; underscores doubled so that none becomes a
// mnemonic.
std::string MenuLabel(const std::string& displayName);

}  // namespace vtgimp
