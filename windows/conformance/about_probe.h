// Watches the module's about window from outside, as the user would see it:
// the top-level dialog windows of the calling thread.
#pragma once

#include <string>
#include <vector>

namespace conformance {

// True where windows can be observed (Windows); elsewhere the about window is
// the platform layer's own record and the checks below are skipped.
bool CanObserveWindows();

// Handles of the visible top-level dialogs this thread owns.
std::vector<void*> ThreadDialogs();
bool WindowExists(void* window);
bool IsForeground(void* window);
// As the user's close box does.
void CloseByUser(void* window);

}  // namespace conformance
