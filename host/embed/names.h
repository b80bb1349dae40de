// Names a user types for what the embedding interface names: the short
// form of a caption or a pop-up item ("Light direction" as
// "light-direction"), and the names nearest to a misspelt one, so that every
// way of use accepts and suggests names alike.
#pragma once

#include <string>
#include <vector>

namespace ipm::embed {

// Lower case, words joined by single hyphens (blanks, underscores and
// hyphens all part words), other ASCII punctuation dropped, and letters
// beyond ASCII kept as they are: "Vivid warm", "VIVID_WARM" and
// "vivid-warm" all give "vivid-warm"; "Specular highlights (clipped white)"
// gives "specular-highlights-clipped-white".
std::string NameKey(const std::string& text);

// Of `candidates`, those nearest to `typed` by edit distance (case aside; a
// swap of two neighbouring letters counts as one edit; a candidate's start
// counts as well as the whole of it), best first and at most `most`: only
// those within a third of the typed length, and at least two edits.
std::vector<std::string> NearestNames(const std::string& typed, const std::vector<std::string>& candidates,
                                      std::size_t most = 3);

// " (did you mean \"strength\"?)" or " (did you mean \"sepia\" or
// \"cyan\"?)" for the nearest candidates, "" when none is near.
std::string DidYouMean(const std::string& typed, const std::vector<std::string>& candidates);

}  // namespace ipm::embed
