// The panel's web server: the page, the filters' UI models and pictures,
// previews rendered through the real modules, full-size saves through the
// same file pipeline as `ipmhost apply`, and presets. Every request passes
// the checks of request_checks.h first.
#pragma once

#include <memory>
#include <string>

#include "host/embed/filter_host.h"
#include "picture_store.h"

namespace panel {

struct ServerSettings {
  std::string listenAddress = "127.0.0.1";
  int port = 0;  // 0: any free port
  bool check = false;  // the host's checking layer for every filter object
};

class PanelServer {
 public:
  PanelServer(ipm::embed::Catalog catalog, PictureStore& pictures, const ServerSettings& settings);
  ~PanelServer();
  PanelServer(const PanelServer&) = delete;
  PanelServer& operator=(const PanelServer&) = delete;

  // Binds the address; throws CliError when it cannot. Answers the port.
  int Bind();
  // The address to open, token included.
  std::string Address() const;
  // Serves until Stop().
  void Run();
  void Stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace panel
