// ipmhost's command line: every command and option it declares, and what
// they parse into. main.cpp runs the command parsed; the options fuzz
// target parses alone.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "command_options.h"

namespace ipmhost {

enum class Command { kList, kInfo, kApply, kContactSheet, kVariations, kHelp, kServe };

struct CommandLine {
  CommonOptions common;
  bool tabSeparated = false;  // list --tsv
  std::string infoFilter;     // info FILTER
  bool infoJson = false;      // info --json
  std::string helpCommand;    // help [COMMAND]
  ApplyOptions apply;
  ContactSheetRequest sheet;
  VariationsOptions variations;
  ServeOptions serve;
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
  // `ipmhost help [COMMAND]`: the help of the program or of the command.
  // Throws a usage CliError for a command there is not.
  std::string HelpText(const std::string& command) const;

 private:
  CLI::App app_;
  CommandLine line_;
  CLI::App* list_ = nullptr;
  CLI::App* info_ = nullptr;
  CLI::App* help_ = nullptr;
};

}  // namespace ipmhost
