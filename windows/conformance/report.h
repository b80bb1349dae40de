// Collects the run's results: lines for the checksum file, which must read
// the same in every build, and failures, which go to the error stream.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace conformance {

class Report {
 public:
  void Line(std::string text) { lines_.push_back(std::move(text)); }
  void Fail(const std::string& module, const std::string& what) {
    std::fprintf(stderr, "FAIL %s: %s\n", module.c_str(), what.c_str());
    ++failures_;
  }
  // Checks that only one build can observe; they add no line to the file.
  void Note(const std::string& module, const std::string& what) {
    std::fprintf(stderr, "ok   %s: %s\n", module.c_str(), what.c_str());
  }
  bool Expect(bool condition, const std::string& module, const std::string& what) {
    if (!condition) Fail(module, what);
    return condition;
  }

  const std::vector<std::string>& Lines() const { return lines_; }
  int Failures() const { return failures_; }

 private:
  std::vector<std::string> lines_;
  int failures_ = 0;
};

}  // namespace conformance
