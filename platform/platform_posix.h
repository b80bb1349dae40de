// What the posix platform layer lets tests observe of its about window.
#pragma once

namespace ipm::platform {

struct AboutWindowState {
  bool open = false;
  int created = 0;
  int broughtToFront = 0;
  int destroyed = 0;
};

const AboutWindowState& AboutWindow();
// The user closes the window.
void CloseAboutWindowByUser();

}  // namespace ipm::platform
