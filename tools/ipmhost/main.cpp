// ipmhost: lists the filters of the modules it finds, describes their
// controls, applies one to pictures, and lays results out on a contact sheet.
#include <cstdio>
#include <new>
#include <string>

#include "cli_error.h"
#include "command_line.h"
#include "interrupt.h"
#include "memory_budget.h"
#include "serve_command.h"
#include "vips_support.h"

namespace ipmhost {
namespace {

int Main(int argc, char** argv) {
  // First: a Ctrl-C from here on removes what the run started writing.
  interrupt::Install();
  SetUpProcessMemory();
  CommandLineParser parser;
  try {
    parser.App().parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help and version are "errors" that exit 0; the rest get one line.
    if (error.get_exit_code() == 0) return parser.App().exit(error);
    std::fprintf(stderr, "ipmhost: %s (see ipmhost --help)\n", OneLine(error.what()).c_str());
    return kExitUsage;
  }

  VipsSession vips(argv[0]);
  const CommandLine& line = parser.Parsed();
  switch (parser.Chosen()) {
    case Command::kList: return RunList(line.common, line.tabSeparated);
    case Command::kInfo: return RunInfo(line.common, line.infoFilter, line.infoJson);
    case Command::kHelp: std::fputs(parser.HelpText(line.helpCommand).c_str(), stdout); return kExitOk;
    case Command::kApply: return RunApply(line.common, line.apply);
    case Command::kVariations: return RunVariations(line.common, line.variations);
    case Command::kServe: return panel::RunServe(line.common, line.serve);
    case Command::kContactSheet: break;
  }
  return RunContactSheet(line.common, line.sheet);
}

}  // namespace
}  // namespace ipmhost

int main(int argc, char** argv) {
  try {
    const int status = ipmhost::Main(argc, argv);
    // What `list`, `info`, --stats and --help printed must have arrived.
    ipmhost::FlushStandardOutput();
    return status;
  } catch (const ipmhost::Cancelled&) {
    std::fputs("ipmhost: cancelled\n", stderr);
    return ipmhost::kExitCancelled;
  } catch (const ipmhost::CliError& error) {
    std::fprintf(stderr, "ipmhost: %s\n", error.what());
    return error.Status();
  } catch (const std::bad_alloc&) {
    ipmhost::ReleaseMemoryReserve();
    std::fputs("ipmhost: not enough memory\n", stderr);
    return ipmhost::kExitFailure;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "ipmhost: %s\n", ipmhost::OneLine(error.what()).c_str());
    return ipmhost::kExitFailure;
  }
}
