#include "progress.h"

#include <unistd.h>

#include <cstdio>

#include "cli_error.h"

namespace ipmhost {
namespace {

constexpr int kBarWidth = 30;

}  // namespace

ProgressBar::ProgressBar(bool enabled) : enabled_(enabled) {}

ProgressBar::~ProgressBar() { Clear(); }

bool ProgressBar::StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void ProgressBar::SetLabel(const std::string& label) {
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // File names may hold control characters (an escape sequence would
  // reach the terminal): shown as the error messages show them.
  label_ = OneLine(label);
  shownPercent_ = 0;
  Draw(0);  // at once: reading a large file takes a while too
}

void ProgressBar::Update(int64_t done, int64_t total) {
  if (!enabled_ || total <= 0) return;
  const int percent = static_cast<int>(done * 100 / total);
  std::lock_guard<std::mutex> lock(mutex_);
  if (percent == shownPercent_) return;
  shownPercent_ = percent;
  Draw(percent);
}

void ProgressBar::Draw(int percent) {
  const int filled = percent * kBarWidth / 100;
  char bar[kBarWidth + 1];
  for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kBarWidth] = '\0';
  // \r and "erase to end of line": the line is redrawn in place.
  std::fprintf(stderr, "\r%s [%s] %3d%%\033[K", label_.c_str(), bar, percent);
  std::fflush(stderr);
  lineShown_ = true;
}

void ProgressBar::Clear() {
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!lineShown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  lineShown_ = false;
  shownPercent_ = -1;
}

}  // namespace ipmhost
