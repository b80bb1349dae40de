// The checks every request to `ipmhost serve` passes, and the gate that
// limits and cancels its renders.
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "render_gate.h"
#include "request_checks.h"

namespace panel {
namespace {

TEST(SessionToken, IsLongHexAndFreshEachTime) {
  std::set<std::string> tokens;
  for (int i = 0; i < 16; ++i) {
    const std::string token = NewSessionToken();
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    tokens.insert(token);
  }
  // A set drops duplicates, so a size of 16 means that no token came up twice.
  EXPECT_EQ(tokens.size(), 16u);
}

TEST(SameSecret, OnlyTheWholeSecretMatches) {
  const std::string secret = "0123456789abcdef";
  struct Case {
    std::string given;
    bool same;
  };
  // Besides the exact secret, the cases try an empty string, one character too few, one too many,
  // a wrong first character and a last letter in the wrong case. The last two have the right
  // length, so comparing lengths alone would not reject them.
  const Case cases[] = {{secret, true},          {"", false},
                        {"0123456789abcde", false}, {secret + "0", false},
                        {"1123456789abcdef", false}, {"0123456789abcdeF", false}};
  for (const Case& c : cases) EXPECT_EQ(SameSecret(c.given, secret), c.same) << c.given;
  // No secret at all matches nothing, not even nothing.
  EXPECT_FALSE(SameSecret("", ""));
}

TEST(CookieValue, FindsTheNamedCookieOnly) {
  struct Case {
    std::string header;
    std::optional<std::string> value;
  };
  // Spaces around a pair are dropped and empty pairs skipped, but the name must match in full. A
  // name without an equals sign counts as absent, whereas "ipm_panel=" is present with an empty
  // value, so the two results differ.
  const Case cases[] = {
      {"ipm_panel=abc", "abc"},
      {"a=1; ipm_panel=abc; b=2", "abc"},
      {"  ipm_panel=abc  ;", "abc"},
      {"xipm_panel=abc", std::nullopt},
      {"ipm_panelx=abc", std::nullopt},
      {"ipm_panel", std::nullopt},
      {"", std::nullopt},
      {"a=1;;ipm_panel=", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CookieValue(c.header, kTokenCookie), c.value) << c.header;
}

TEST(HostCheck, AnswersToItsOwnNamesAndPortAlone) {
  // The cases below hold pointers to these four lists, so the lists must outlive the table.
  const std::vector<std::string> loopback = AllowedHosts("127.0.0.1", 8420);
  const std::vector<std::string> lan = AllowedHosts("192.168.1.5", 8420);
  const std::vector<std::string> ipv6 = AllowedHosts("::1", 8420);
  const std::vector<std::string> any = AllowedHosts("0.0.0.0", 8420);
  struct Case {
    const std::vector<std::string>* allowed;
    std::string host;
    bool ok;
  };
  const Case cases[] = {
      {&loopback, "127.0.0.1:8420", true},  {&loopback, "LOCALHOST:8420", true},
      {&loopback, "localhost:8421", false}, {&loopback, "localhost", false},
      {&loopback, "evil.example:8420", false},  // DNS rebinding: a foreign name for our address
      {&loopback, "", false},               {&lan, "192.168.1.5:8420", true},
      {&lan, "127.0.0.1:8420", true},       {&ipv6, "[::1]:8420", true},
      {&any, "0.0.0.0:8420", false},        {&any, "127.0.0.1:8420", true},
  };
  for (const Case& c : cases) EXPECT_EQ(HostAllowed(c.host, *c.allowed), c.ok) << c.host;
}

TEST(RefusalReason, NeedsHostOriginAndTokenTogether) {
  const std::string token = NewSessionToken();
  const std::vector<std::string> allowed = AllowedHosts("127.0.0.1", 9000);
  const std::string host = "127.0.0.1:9000";
  struct Case {
    RequestCredentials request;
    std::string refusedFor;  // a word of the reason; empty: served
  };
  // The braces give the host, the origin, two places where a token may arrive, and the cookie
  // header. One good token in any of the three places is enough, and an empty origin passes. An
  // origin that is present must be our own: even the text "null" is refused with a valid cookie.
  const Case cases[] = {
      {{host, "", token, "", ""}, ""},
      {{host, "", "", token, ""}, ""},
      {{host, "", "", "", "a=b; ipm_panel=" + token}, ""},
      {{host, "http://127.0.0.1:9000", "", "", "ipm_panel=" + token}, ""},
      {{host, "", "", "", ""}, "token"},
      {{host, "", "wrong", "", "ipm_panel=wrong"}, "token"},
      {{host, "", token.substr(1), "", ""}, "token"},
      {{"evil.example:9000", "", token, "", ""}, "host"},
      {{host, "http://evil.example", token, "", ""}, "another site"},
      {{host, "null", "", "", "ipm_panel=" + token}, "another site"},
  };
  for (const Case& c : cases) {
    const std::string reason = RefusalReason(c.request, token, allowed);
    if (c.refusedFor.empty()) {
      EXPECT_EQ(reason, "") << c.request.host;
    } else {
      // Looks for a word within the reason, so its wording can change as long as that word stays.
      EXPECT_NE(reason.find(c.refusedFor), std::string::npos) << reason;
    }
  }
}

TEST(RequestNumbers, OnlyDecimalDigitsInRange) {
  EXPECT_EQ(ParseIndex("0", 3), 0u);
  EXPECT_EQ(ParseIndex("2", 3), 2u);
  // The limit is exclusive, so 3 is already out of range for a count of 3. The last entry has
  // twenty digits and exceeds 64 bits; it must be rejected and not wrap round to a small index.
  for (const char* bad : {"3", "-1", "", " 1", "1 ", "0x1", "+1", "1e2", "../0", "99999999999999999999"}) {
    EXPECT_EQ(ParseIndex(bad, 3), std::nullopt) << bad;
  }
  // With a count of zero there is no valid index, not even 0.
  EXPECT_EQ(ParseIndex("0", 0), std::nullopt);
  // Unlike an index, a bounded number may carry a minus sign.
  EXPECT_EQ(ParseBoundedNumber("-5", -10, 10), -5);
  EXPECT_EQ(ParseBoundedNumber("11", -10, 10), std::nullopt);
}

TEST(RenderGate, ANewerRenderOfAKindCancelsTheOlderOnly) {
  RenderGate gate(2);
  const RenderGate::CancelFlag first = gate.Supersede("preview:a");
  const RenderGate::CancelFlag other = gate.Supersede("preview:b");
  EXPECT_FALSE(first->load());
  // Reusing the key "preview:a" sets the flag handed out first. The caller keeps that flag and can
  // still read it after being superseded.
  const RenderGate::CancelFlag second = gate.Supersede("preview:a");
  EXPECT_TRUE(first->load());
  EXPECT_FALSE(second->load());
  EXPECT_FALSE(other->load());
}

TEST(RenderGate, NeverMoreRendersAtOnceThanItsPlaces) {
  RenderGate gate(2);
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int round = 0; round < 50; ++round) {
        // Holds a place until the end of the round. The count is raised after this line and
        // lowered before the place is given back, so inside never exceeds the number of places
        // held.
        RenderGate::Place place(gate);
        const int now = ++inside;
        int seen = most.load();
        // Raises the recorded maximum without a lock. When another thread gets in first, the
        // failed exchange reloads seen, and the loop ends once seen is at least now.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // Lets other threads run while the place is held, making an overlap more likely.
        std::this_thread::yield();
        --inside;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_LE(most.load(), 2);
  // Asks for at least 1, not 2, because the scheduler may never let two threads overlap.
  EXPECT_GE(most.load(), 1);
}

}  // namespace
}  // namespace panel
