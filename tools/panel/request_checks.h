// What every request to the panel's server must pass before it is served:
// the session token (in the address, a header or the session cookie), a
// Host header naming this server (against DNS rebinding) and, when the
// browser sends one, an Origin of this server (against cross-site
// requests). Kept apart from the server so that the checks are tested on
// their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace panel {

// The name of the cookie that carries the token after the first page load.
constexpr const char* kTokenCookie = "ipm_panel";
// The header a script may carry it in instead.
constexpr const char* kTokenHeader = "X-Panel-Token";

// 32 random bytes from the system's random source, as 64 hexadecimal
// digits. Throws std::runtime_error when the source gives none.
std::string NewSessionToken();

// Compares in time that depends on the lengths alone, never on where the
// first difference lies.
bool SameSecret(const std::string& given, const std::string& expected);

// The value of cookie `name` in a Cookie header ("a=1; ipm_panel=..."),
// or nothing.
std::optional<std::string> CookieValue(const std::string& header, const std::string& name);

// The Host header values this server answers to: "127.0.0.1:PORT",
// "localhost:PORT", and "ADDR:PORT" for the address it listens on
// ("[::1]:PORT" for an IPv6 one).
std::vector<std::string> AllowedHosts(const std::string& listenAddress, int port);

// True when `host` is one of `allowed`, the name in any case.
bool HostAllowed(const std::string& host, const std::vector<std::string>& allowed);

// True for no Origin, or "http://" and one of `allowed`.
bool OriginAllowed(const std::string& origin, const std::vector<std::string>& allowed);

struct RequestCredentials {
  std::string host;          // the Host header
  std::string origin;        // the Origin header, "" when absent
  std::string queryToken;    // ?token=
  std::string headerToken;   // X-Panel-Token
  std::string cookieHeader;  // the Cookie header
};

// Empty when the request may be served, else why not (for the 403 body).
std::string RefusalReason(const RequestCredentials& request, const std::string& token,
                          const std::vector<std::string>& allowedHosts);

// An index into a list of `count` from the text of a request ("3");
// nothing for anything but decimal digits or an index past the end.
std::optional<std::size_t> ParseIndex(const std::string& text, std::size_t count);

// A whole number in `min..max` from the text of a request, else nothing.
std::optional<int64_t> ParseBoundedNumber(const std::string& text, int64_t min, int64_t max);

}  // namespace panel
