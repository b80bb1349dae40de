// ipmhost's command line: every command and option it declares, and what
// they parse into. main.cpp runs the command parsed; the options fuzz
// target parses alone.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "command_options.h"

namespace ipmhost {

enum class Command { kList, kInfo, kApply, kContactSheet, kVariations };

struct CommandLine {
  CommonOptions common;
  bool tabSeparated = false;  // list --tsv
  std::string infoFilter;     // info FILTER
  ApplyOptions apply;
  ContactSheetRequest sheet;
  VariationsOptions variations;
};

class CommandLineParser {
 public:
  // Declares every command and option on App(); App().parse fills Parsed().
  CommandLineParser();
  CommandLineParser(const CommandLineParser&) = delete;
  CommandLineParser& operator=(const CommandLineParser&) = delete;

  CLI::App& App() { return app_; }
  const CommandLine& Parsed() const { return line_; }
  // The command a successful parse asked for.
  Command Chosen() const;

 private:
  CLI::App app_;
  CommandLine line_;
  CLI::App* list_ = nullptr;
  CLI::App* info_ = nullptr;
};

}  // namespace ipmhost
