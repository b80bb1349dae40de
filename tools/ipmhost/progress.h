// The progress bar on standard error, drawn only when standard error is a
// terminal and --quiet is not given. Batches show "N/M files" beside it.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace ipmhost {

class ProgressBar {
 public:
  // `enabled` false makes every call a no-op.
  explicit ProgressBar(bool enabled);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  bool Enabled() const { return enabled_; }

  // What the line starts with, e.g. "2/5 files  chelsea.png".
  void SetLabel(const std::string& label);
  // May be called from any thread; redraws only when the shown percentage
  // changes.
  void Update(int64_t done, int64_t total);
  // Removes the line so that later messages start on a clean line.
  void Clear();

  // True when standard error is a terminal.
  static bool StderrIsTerminal();

 private:
  void Draw(int percent);

  bool enabled_;
  std::mutex mutex_;
  std::string label_;
  int shownPercent_ = -1;
  bool lineShown_ = false;
};

}  // namespace ipmhost
