/*
 * Matches typed text against known names by comparing spellings. DidYouMean puts into words what
 * NearestNames picks, and NearestNames scores each candidate with EditDistance after Lower has
 * evened out case. NameKey stands apart: the ranking does not apply it, so hyphens and blanks
 * count as letters there. Nothing is kept between calls.
 */
#include "host/embed/names.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <utility>

namespace ipm::embed {
namespace {

// No name is longer; a longer text is no misspelling of one.
constexpr std::size_t kLongestName = 64;

std::string Lower(const std::string& text) {
  std::string lower = text;
  // Through unsigned char, since std::tolower is undefined for negative values other than EOF.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Edits that turn a into b: insertions, deletions, substitutions, and swaps
// of neighbours (optimal string alignment).
std::size_t EditDistance(const std::string& a, const std::string& b) {
  const std::size_t n = a.size(), m = b.size();
  // d[i][j] is the cost of turning the first i bytes of a into the first j of b.
  std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // "ab" to "ba" costs 2 by substitutions, but d[0][0] + 1 = 1 as a swap.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[n][m];
}

}  // namespace

std::string NameKey(const std::string& text) {
  std::string key;
  bool pendingHyphen = false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == ' ' || c == '\t' || c == '_' || c == '-') {
      // Only noted here and written before the next kept character, so leading and trailing
      // separators leave no hyphen.
      pendingHyphen = !key.empty();
    } else if (byte >= 0x80 || std::isalnum(byte)) {
      if (pendingHyphen) key += '-';
      pendingHyphen = false;
      key += static_cast<char>(std::tolower(byte));
    }
  }
  return key;
}

std::vector<std::string> NearestNames(const std::string& typed, const std::vector<std::string>& candidates,
                                      std::size_t most) {
  const std::string wanted = Lower(typed);
  if (wanted.size() > kLongestName) return {};
  // 5 letters allow 2 edits, 12 allow 4.
  const std::size_t reach = std::max<std::size_t>(2, wanted.size() / 3);
  std::vector<std::pair<std::size_t, std::string>> near;
  for (const std::string& candidate : candidates) {
    const std::string name = Lower(candidate);
    // "ligth" is 1 edit from the start of "light-direction", though at least 10 from the whole.
    const std::size_t distance =
        std::min(EditDistance(wanted, name), EditDistance(wanted, name.substr(0, wanted.size())));
    const bool known = std::any_of(near.begin(), near.end(), [&](const auto& n) { return n.second == candidate; });
    // A distance of the full typed length would mean nothing matched; this also keeps empty text
    // from matching.
    if (distance <= reach && distance < wanted.size() && !known) near.emplace_back(distance, candidate);
  }
  // Stable, so equally near names keep the candidates' order.
  std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  for (std::size_t i = 0; i < near.size() && i < most; ++i) names.push_back(near[i].second);
  return names;
}

std::string DidYouMean(const std::string& typed, const std::vector<std::string>& candidates) {
  const std::vector<std::string> near = NearestNames(typed, candidates);
  if (near.empty()) return "";
  std::string text = " (did you mean ";
  for (std::size_t i = 0; i < near.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == near.size() ? " or " : ", ") + ("\"" + near[i] + "\"");
  }
  return text + "?)";
}

}  // namespace ipm::embed
