#include "serve_command.h"

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "cli_error.h"
#include "filter_catalog.h"
#include "interrupt.h"
#include "module_folders.h"
#include "panel_server.h"
#include "picture_store.h"

extern char** environ;

namespace panel {
namespace {

bool Loopback(const std::string& address) {
  return address == "::1" || address == "localhost" || address.compare(0, 4, "127.") == 0;
}

// The user's browser at `address`, without a shell between.
void OpenBrowser(const std::string& address) {
  char opener[] = "xdg-open";
  std::string target = address;
  char* argv[] = {opener, target.data(), nullptr};
  pid_t child = 0;
  if (::posix_spawnp(&child, opener, nullptr, nullptr, argv, environ) != 0) {
    std::fprintf(stderr, "ipmhost: serve: cannot start xdg-open; open the address by hand\n");
    return;
  }
  // Reaped on a thread of its own: the opener may wait for the browser.
  std::thread([child] {
    int status = 0;
    ::waitpid(child, &status, 0);
  }).detach();
}

}  // namespace

int RunServe(const ipmhost::CommonOptions& common, const ipmhost::ServeOptions& options) {
  const std::vector<std::string> folders = ipmhost::ModuleFolders(common.moduleFolders);
  ipm::embed::Catalog catalog = ipmhost::DiscoverFilters(folders);
  if (catalog.Filters().empty()) throw ipmhost::CliError(ipmhost::NoModulesFound(folders));
  ipmhost::WarnAboutSkippedModules(catalog);
  PictureStore pictures(options.pictures, options.previewSize);

  if (options.listen == "0.0.0.0" || options.listen == "::") {
    // The Host check refuses every name but the loopback ones then.
    std::fprintf(stderr,
                 "ipmhost: warning: serve listens on every address but answers only to 127.0.0.1 and localhost; "
                 "for other machines, listen on this machine's own address\n");
  } else if (!Loopback(options.listen)) {
    std::fprintf(stderr,
                 "ipmhost: warning: serve listens on %s: other machines that reach it may connect (they still need "
                 "the token)\n",
                 ipmhost::OneLine(options.listen).c_str());
  }
  PanelServer server(std::move(catalog), pictures, {options.listen, options.port, common.check});
  server.Bind();
  std::printf("ipmhost serve: open %s\n(Ctrl-C stops the server)\n", server.Address().c_str());
  ipmhost::FlushStandardOutput();
  if (options.open) OpenBrowser(server.Address());

  // The first Ctrl-C stops the server (renders in flight stop at their
  // next row), so that uploads and temporary files are removed.
  ipmhost::interrupt::CancellableStage stoppable;
  std::thread watcher([&server] {
    while (!ipmhost::interrupt::Requested()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.Stop();
  });
  server.Run();
  ipmhost::interrupt::Flag().store(true);
  watcher.join();
  return ipmhost::kExitOk;
}

}  // namespace panel
