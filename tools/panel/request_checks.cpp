/*
 * Decides from a request's Host, Origin and tokens whether it may be served, and turns request
 * text into bounded numbers. RefusalReason runs the checks in a fixed order (host, origin, token),
 * and the first that fails supplies the message. One list of allowed hosts, built by AllowedHosts,
 * serves both the host and the origin check. Nothing is kept between calls: the caller holds the
 * token and the list and passes them in.
 */
#include "request_checks.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <stdexcept>

namespace panel {
namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 can be.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  // The length counts both ends: in " a=1" the first kept character is at 1 and the last at 3, so
  // 3 characters stay.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string NewSessionToken() {
  unsigned char bytes[32];
  std::size_t filled = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
  // on from `filled` until all 32 are there.
  while (filled < sizeof bytes) {
    const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw std::runtime_error("the system's random source gives no bytes for the session token");
    filled += std::size_t(got);
  }
  std::string token;
  for (const unsigned char byte : bytes) {
    // High half first: the byte 0xA7 becomes "a7".
    token += "0123456789abcdef"[byte >> 4];
    token += "0123456789abcdef"[byte & 15];
  }
  return token;
}

bool SameSecret(const std::string& given, const std::string& expected) {
  // Every byte of the expected secret is looked at, whatever was given.
  unsigned difference = given.size() == expected.size() ? 0u : 1u;
  // The bound is the expected length, and a shorter `given` is padded with zeros. Padding can't
  // make it match, since unequal sizes have already set `difference`.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const unsigned char theirs = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    difference |= theirs ^ static_cast<unsigned char>(expected[i]);
  }
  // An empty expected secret matches nothing; without this test a request carrying no token would
  // equal it.
  return difference == 0 && !expected.empty();
}

std::optional<std::string> CookieValue(const std::string& header, const std::string& name) {
  std::size_t start = 0;
  while (start <= header.size()) {
    std::size_t end = header.find(';', start);
    if (end == std::string::npos) end = header.size();
    const std::string pair = Trimmed(header.substr(start, end - start));
    const std::size_t equals = pair.find('=');
    // The first '=' splits the pair, so a value may contain '=' itself. In "a=1; ipm_panel=7f" the
    // second round trims the blank and returns "7f". With a repeated name the first one wins.
    if (equals != std::string::npos && pair.compare(0, equals, name) == 0 && equals == name.size()) {
      return pair.substr(equals + 1);
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::vector<std::string> AllowedHosts(const std::string& listenAddress, int port) {
  const std::string suffix = ":" + std::to_string(port);
  std::vector<std::string> hosts = {"127.0.0.1" + suffix, "localhost" + suffix};
  // A colon occurs only in an IPv6 address here, and such an address needs brackets to keep it
  // apart from the port: "::1" with port 8080 gives "[::1]:8080".
  const bool ipv6 = listenAddress.find(':') != std::string::npos;
  const std::string own = (ipv6 ? "[" + listenAddress + "]" : listenAddress) + suffix;
  // A wildcard address is no name a browser sends.
  if (listenAddress != "0.0.0.0" && listenAddress != "::" &&
      std::find(hosts.begin(), hosts.end(), own) == hosts.end()) {
    hosts.push_back(own);
  }
  return hosts;
}

bool HostAllowed(const std::string& host, const std::vector<std::string>& allowed) {
  const std::string given = Lower(host);
  return std::any_of(allowed.begin(), allowed.end(), [&](const std::string& name) { return Lower(name) == given; });
}

bool OriginAllowed(const std::string& origin, const std::vector<std::string>& allowed) {
  if (origin.empty()) return true;
  const std::string scheme = "http://";
  return origin.compare(0, scheme.size(), scheme) == 0 && HostAllowed(origin.substr(scheme.size()), allowed);
}

std::string RefusalReason(const RequestCredentials& request, const std::string& token,
                          const std::vector<std::string>& allowedHosts) {
  if (!HostAllowed(request.host, allowedHosts)) return "this server does not answer to the host \"" + request.host + "\"";
  if (!OriginAllowed(request.origin, allowedHosts)) return "requests from another site are refused";
  const std::optional<std::string> cookie = CookieValue(request.cookieHeader, kTokenCookie);
  // Each place is compared in full, so the time says nothing of which held it.
  bool carried = SameSecret(request.queryToken, token);
  // The call stands left of `||` so that it runs even when `carried` is already true; the other
  // way round it would be skipped.
  carried = SameSecret(request.headerToken, token) || carried;
  carried = SameSecret(cookie.value_or(""), token) || carried;
  if (!carried) return "the session token is missing or wrong: open the address ipmhost serve printed";
  return "";
}

std::optional<std::size_t> ParseIndex(const std::string& text, std::size_t count) {
  // An empty list gives the range 0..-1, which no number fits, so every index is refused.
  const std::optional<int64_t> number = ParseBoundedNumber(text, 0, int64_t(count) - 1);
  if (!number) return std::nullopt;
  return std::size_t(*number);
}

std::optional<int64_t> ParseBoundedNumber(const std::string& text, int64_t min, int64_t max) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string digits = negative ? text.substr(1) : text;
  // At most 12 digits (leading zeros included) keeps std::stoll far from overflow, so it can't
  // throw. A lone "-" leaves no digits and is refused, as are "+3" and " 3".
  if (digits.empty() || digits.size() > 12 || digits.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const int64_t value = (negative ? -1 : 1) * std::stoll(digits);
  if (value < min || value > max) return std::nullopt;
  return value;
}

}  // namespace panel
