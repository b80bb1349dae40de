// Modules at a chosen implementation level. A module fixes its level at its
// first render, from "PHOTARIS_IMPLSEL", for as long as it stays loaded, and
// a library loaded twice under one name is one load: so each level gets a
// copy of the module file under a name of its own, rendered once while the
// variable names that level. For the tests, fuzzers, benchmarks and the
// conformance program.
#pragma once

#include <functional>
#include <string>

namespace ipmtest {

// Sets "PHOTARIS_IMPLSEL" to `level`, or removes it for "" (the processor
// decides), through the C runtime the modules share with this program
// (msvcrt on Windows, where the system's environment block is another).
void SetLevelVariable(const std::string& level);

// Runs `firstRender` with the variable naming `level`, then puts back what
// it held before.
void AtLevel(const std::string& level, const std::function<void()>& firstRender);

// A temporary folder for the copies, removed with everything in it when
// the LevelCopies ends (copies already loaded stay mapped).
class LevelCopies {
 public:
  LevelCopies();
  ~LevelCopies();
  LevelCopies(const LevelCopies&) = delete;
  LevelCopies& operator=(const LevelCopies&) = delete;

  // Empty when no folder could be made.
  const std::string& Folder() const { return folder_; }
  // The path of a fresh copy of `modulePath` for `level`; "" with the
  // reason in *error when it cannot be copied.
  std::string Copy(const std::string& modulePath, const std::string& level, std::string* error) const;

 private:
  std::string folder_;
};

}  // namespace ipmtest
