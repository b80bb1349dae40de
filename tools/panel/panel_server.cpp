/*
 * Serves the page and its JSON and picture interface over HTTP. A request first passes the
 * credential check set in Route; then its handler runs, for all but the two list routes inside
 * Guarded, which turns exceptions into one-line JSON errors. Previews and zooms share one
 * long-lived session per filter, used under that filter's mutex, while saving and presets build a
 * session of their own. Where several are needed, a place at the gate is taken first, then the
 * filter's mutex, then fullRenderMutex; keeping to that order prevents deadlock. Bind must come
 * before Address and Run.
 */
#include "panel_server.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include <httplib.h>

#include "cli_error.h"
#include "control_setting.h"
#include "filter_session.h"
#include "full_size.h"
#include "host/embed/names.h"
#include "json_text.h"
#include "page_assets.h"
#include "panel_json.h"
#include "preset_file.h"
#include "render_gate.h"
#include "request_checks.h"
#include "settings_sources.h"

namespace panel {
namespace {

using ipmhost::CliError;

// Renders at once: each uses every core, so more would only share them.
constexpr int kMaxRenders = 2;
// The largest region of the 100 % view, a side.
constexpr int64_t kMaxZoomSide = 4096;

// A request refused for what it asks: the status and its one line.
struct Refusal {
  int status;
  std::string message;
};

// One filter object per filter for the previews, used by one render at a time.
struct PreviewFilter {
  // Also guards the making of the session, and is held by whatever reads it, so a panel request
  // for a filter waits while that filter renders a preview.
  std::mutex mutex;
  std::unique_ptr<ipmhost::FilterSession> session;
};

// The 100 % view renders the whole picture at full size once per settings,
// then serves regions of it.
struct FullRender {
  // Filter index, picture index and settings, as Zoom builds them. It starts empty, which no
  // request matches, since a built key holds at least two slashes.
  std::string key;
  // Shared, so that a request still copying its region keeps the pixels when another render takes
  // this place.
  std::shared_ptr<const RgbPicture> result;
};

// The line break after each value keeps neighbours apart: "a=1" and "b=2" give "a=1\nb=2\n". The
// order counts, so the same settings sent in another order make another key.
std::string SettingsKey(const httplib::Request& request) {
  std::string key;
  for (std::size_t i = 0; i < request.get_param_value_count("set"); ++i) key += request.get_param_value("set", i) + "\n";
  return key;
}

void SendJson(httplib::Response& response, const std::string& json, int status = 200) {
  response.status = status;
  response.set_content(json, "application/json; charset=utf-8");
}

// A render's answer: 4 bytes of the JSON's length (little-endian), the
// JSON (width, height, what the panel shows after it), the RGB rows.
void SendRender(httplib::Response& response, int32_t width, int32_t height, const RgbPicture& of,
                const std::string& display, const uint8_t* rgb, int64_t renderMicroseconds) {
  // width and height are those of the rows sent; fullWidth and fullHeight come from the picture
  // they belong to. display is inserted as it is and must already be JSON, if only null.
  const std::string json = "{\"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height) +
                           ", \"fullWidth\": " + std::to_string(of.fullWidth) +
                           ", \"fullHeight\": " + std::to_string(of.fullHeight) + ", \"renderMicroseconds\": " + std::to_string(renderMicroseconds) +
                           ", \"display\": " + display + "}";
  std::string body;
  const std::size_t pixels = std::size_t(width) * std::size_t(height) * 3;
  body.reserve(4 + json.size() + pixels);
  const auto length = uint32_t(json.size());
  // A length of 300, 0x12c, goes out as the bytes 2c 01 00 00, whatever the machine's own byte
  // order.
  for (int shift = 0; shift < 32; shift += 8) body += char((length >> shift) & 0xff);
  body += json;
  body.append(reinterpret_cast<const char*>(rgb), pixels);
  response.set_content(body, "application/octet-stream");
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

struct PanelServer::State {
  ipm::embed::Catalog catalog;
  // Held by reference: the store must outlive the server.
  PictureStore& pictures;
  ServerSettings settings;
  std::string token = NewSessionToken();
  // Filled by Bind, once the port is known, and only read after that.
  std::vector<std::string> allowedHosts;
  httplib::Server server;
  RenderGate gate{kMaxRenders};
  // Indexed as the catalog's filters and not resized after construction, so picking an entry needs
  // no lock; using its session does.
  std::vector<std::unique_ptr<PreviewFilter>> previews;
  std::mutex fullRenderMutex;
  FullRender fullRender;
  int port = 0;

  State(ipm::embed::Catalog found, PictureStore& store, const ServerSettings& chosen)
      : catalog(std::move(found)), pictures(store), settings(chosen) {
    // Held by pointer because a mutex can be neither moved nor copied, as a growing vector would
    // ask. No session is made yet.
    for (std::size_t i = 0; i < catalog.Filters().size(); ++i) previews.push_back(std::make_unique<PreviewFilter>());
  }

  // ---------------------------------------------------------------- request parts

  std::size_t FilterIndex(const std::string& text) const {
    const std::optional<std::size_t> index = ParseIndex(text, catalog.Filters().size());
    if (!index) throw Refusal{404, "no filter " + Quoted(text)};
    return *index;
  }

  std::size_t PictureIndex(const std::string& text) const {
    const std::optional<std::size_t> index = ParseIndex(text, pictures.Count());
    if (!index) throw Refusal{404, "no picture " + Quoted(text)};
    return *index;
  }

  int64_t Number(const httplib::Request& request, const char* name, int64_t min, int64_t max) const {
    const std::optional<int64_t> value = ParseBoundedNumber(request.get_param_value(name), min, max);
    if (!value) {
      throw Refusal{400, std::string(name) + " must be a whole number in " + std::to_string(min) + ".." +
                             std::to_string(max)};
    }
    return *value;
  }

  std::unique_ptr<ipmhost::FilterSession> NewSession(std::size_t filter) const {
    return std::make_unique<ipmhost::FilterSession>(ipmhost::FoundFilter{catalog, catalog.Filters()[filter]},
                                                    settings.check);
  }

  // The preview filter object of `filter`, made at its first use; the
  // caller holds its mutex.
  ipmhost::FilterSession& PreviewSession(std::size_t filter) {
    PreviewFilter& preview = *previews[filter];
    if (!preview.session) preview.session = NewSession(filter);
    return *preview.session;
  }

  // Every set=CONTROL=VALUE of the request, as --set takes them.
  static void ApplySettings(ipmhost::FilterSession& session, const httplib::Request& request) {
    // Applied in the request's order on the session as it stands; nothing is reset first.
    for (std::size_t i = 0; i < request.get_param_value_count("set"); ++i) {
      session.Apply(ipmhost::ParseControlSetting(request.get_param_value("set", i), session.Ui().controls,
                                                 session.DisplayName(), "set"));
    }
  }

  static std::string ViewKind(const httplib::Request& request, const std::string& what) {
    std::string view = request.get_param_value("view");
    // An absent view is an empty string and passes. The result, such as "preview:a1", names what a
    // newer request replaces, so previews and zooms do not cancel each other, nor do two different
    // views.
    if (view.size() > 64 || view.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz") != std::string::npos) {
      throw Refusal{400, "view must be up to 64 lower-case letters and digits"};
    }
    return what + ":" + view;
  }

  // Renders `source` through the filter's preview object; false when a
  // newer request cancelled it.
  bool RenderPreview(ipmhost::FilterSession& session, const RgbPicture& source, std::vector<uint8_t>& result,
                     const std::atomic<bool>* cancel) {
    // The output has the source's size and the same tight rows of width * 3 bytes, so both views
    // below share one stride.
    result.resize(source.rgb.size());
    const ipm::embed::PixelFormat format{3, 8, false};
    const ipm::embed::ConstImageView in(source.rgb.data(), source.width, source.height, format,
                                        std::ptrdiff_t(source.width) * 3);
    const ipm::embed::ImageView out(result.data(), source.width, source.height, format,
                                    std::ptrdiff_t(source.width) * 3);
    ipm::embed::RenderOptions options;
    options.grid = ipm::embed::TileGrid::Auto();  // as apply's default --tile auto
    options.cancel = cancel;
    options.statistics = !session.Ui().histogramName.empty();
    const ipm::embed::Status status = session.Filter().Render(in, out, options);
    // Tested before Ok(), so that callers can answer a replaced render with 409 rather than with
    // an error of the filter.
    if (status.Kind() == ipm::embed::ErrorKind::kCancelled) return false;
    if (!status.Ok()) throw CliError(session.DisplayName() + ": " + status.Message());
    return true;
  }

  // ---------------------------------------------------------------- handlers

  void Page(const httplib::Request&, httplib::Response& response) {
    const PageAsset* page = FindPageAsset("index.html");
    // The page's own scripts and styles only, nothing inline, no other site.
    response.set_header("Content-Security-Policy",
                        "default-src 'self'; img-src 'self' blob: data:; object-src 'none'; base-uri 'none'; "
                        "frame-ancestors 'none'; form-action 'none'");
    // The page is opened with the token in its address; the cookie then carries it on later
    // requests. HttpOnly keeps it from scripts, and SameSite=Strict from requests that other sites
    // start.
    response.set_header("Set-Cookie", std::string(kTokenCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict");
    response.set_content(reinterpret_cast<const char*>(page->bytes), page->size, MediaType("index.html"));
  }

  void Asset(const httplib::Request& request, httplib::Response& response) {
    const PageAsset* asset = FindPageAsset(request.matches[1]);
    // index.html goes out through Page alone, which adds its policy and cookie.
    if (asset == nullptr || std::string(asset->name) == "index.html") throw Refusal{404, "no such page file"};
    response.set_content(reinterpret_cast<const char*>(asset->bytes), asset->size, MediaType(asset->name));
  }

  void Ui(const httplib::Request& request, httplib::Response& response) {
    const std::size_t filter = FilterIndex(request.matches[1]);
    std::lock_guard<std::mutex> lock(previews[filter]->mutex);
    SendJson(response, UiModelJson(PreviewSession(filter)));
  }

  void FilterPicture(const httplib::Request& request, httplib::Response& response) {
    const std::size_t filter = FilterIndex(request.matches[1]);
    std::lock_guard<std::mutex> lock(previews[filter]->mutex);
    const ipm::embed::Result<ipm::embed::PanelPicture> picture =
        PreviewSession(filter).Filter().Picture(request.matches[2]);
    if (!picture.Ok()) throw Refusal{404, picture.Error().Message()};
    response.set_header("Cache-Control", "private, max-age=3600");
    response.set_content(EncodePng(picture->width, picture->height, picture->rgb.data()), "image/png");
  }

  void SourcePicture(const httplib::Request& request, httplib::Response& response) {
    const std::shared_ptr<const RgbPicture> picture = pictures.Preview(PictureIndex(request.matches[1]));
    response.set_content(EncodePng(picture->width, picture->height, picture->rgb.data()), "image/png");
  }

  void Upload(const httplib::Request& request, httplib::Response& response) {
    const std::string name = request.get_param_value("name");
    if (request.body.empty()) throw Refusal{400, "the upload holds no bytes"};
    std::size_t index = 0;
    // Left to Guarded, this error would be answered with 400 or 500; here it is the upload that is
    // refused.
    try {
      index = pictures.AddUpload(name, request.body);
    } catch (const CliError& refused) {
      throw Refusal{415, refused.what()};  // not a picture that can be filtered
    }
    SendJson(response, "{\"index\": " + std::to_string(index) + ", \"pictures\": " + PictureListJson(pictures) + "}");
  }

  void Render(const httplib::Request& request, httplib::Response& response) {
    const std::size_t filter = FilterIndex(request.get_param_value("filter"));
    const std::size_t picture = PictureIndex(request.get_param_value("picture"));
    // Done before waiting for a place: a running render of the same view is told to stop at once,
    // which may free what this request is about to wait for.
    const RenderGate::CancelFlag cancel = gate.Supersede(ViewKind(request, "preview"));
    const std::shared_ptr<const RgbPicture> source = pictures.Preview(picture);
    RenderGate::Place place(gate);
    std::lock_guard<std::mutex> lock(previews[filter]->mutex);
    // The waits above can be long, and a newer request may have come meanwhile; nothing has been
    // rendered yet, so leaving now costs least.
    if (cancel->load()) throw Refusal{409, "a newer change replaced this preview"};
    ipmhost::FilterSession& session = PreviewSession(filter);
    ApplySettings(session, request);
    std::vector<uint8_t> result;
    const auto started = std::chrono::steady_clock::now();
    if (!RenderPreview(session, *source, result, cancel.get())) throw Refusal{409, "a newer change replaced this preview"};
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    // DisplayJson reads what this render left in the session, so it must run while the filter's
    // mutex is still held.
    SendRender(response, source->width, source->height, *source, DisplayJson(session), result.data(), took.count());
  }

  void Zoom(const httplib::Request& request, httplib::Response& response) {
    const std::size_t filter = FilterIndex(request.get_param_value("filter"));
    const std::size_t picture = PictureIndex(request.get_param_value("picture"));
    const RenderGate::CancelFlag cancel = gate.Supersede(ViewKind(request, "zoom"));
    const std::shared_ptr<const RgbPicture> source = pictures.FullSize(picture);
    // x and y lie inside the picture, so the clipping below leaves at least one column and row. In
    // a picture 5000 wide, x = 4800 and w = 1000 give a width of 200.
    const int64_t x = Number(request, "x", 0, source->width - 1);
    const int64_t y = Number(request, "y", 0, source->height - 1);
    const int64_t width = std::min<int64_t>(Number(request, "w", 1, kMaxZoomSide), source->width - x);
    const int64_t height = std::min<int64_t>(Number(request, "h", 1, kMaxZoomSide), source->height - y);
    const std::string key = std::to_string(filter) + "/" + std::to_string(picture) + "/" + SettingsKey(request);
    std::shared_ptr<const RgbPicture> rendered;
    // The source region alone, for the before side of the view.
    if (request.get_param_value("before") == "1") rendered = source;
    {
      // Held for the look-up only, not during a render, so a cached view can be answered while
      // another one is being rendered.
      std::lock_guard<std::mutex> cached(fullRenderMutex);
      if (!rendered && fullRender.key == key) rendered = fullRender.result;
    }
    // Stays null on each path: a zoom answer carries no statistics.
    std::string display = "null";
    if (!rendered) {
      RenderGate::Place place(gate);
      std::lock_guard<std::mutex> lock(previews[filter]->mutex);
      if (cancel->load()) throw Refusal{409, "a newer request replaced this view"};
      ipmhost::FilterSession& session = PreviewSession(filter);
      ApplySettings(session, request);
      auto made = std::make_shared<RgbPicture>();
      // fullWidth and fullHeight are not set here, which is why SendRender below is given the
      // source for them.
      made->width = source->width;
      made->height = source->height;
      if (!RenderPreview(session, *source, made->rgb, cancel.get())) throw Refusal{409, "a newer request replaced this view"};
      rendered = made;
      // The look-up above has let go of this mutex by now; holding it through the render would
      // stall the other zooms.
      std::lock_guard<std::mutex> cached(fullRenderMutex);
      fullRender = {key, rendered};
    }
    std::vector<uint8_t> region(std::size_t(width * height * 3));
    for (int64_t row = 0; row < height; ++row) {
      // With a picture 1000 wide, x = 10 and y = 2, the first row starts at byte (2 * 1000 + 10) *
      // 3 = 6030.
      const uint8_t* from = rendered->rgb.data() + ((y + row) * rendered->width + x) * 3;
      std::copy(from, from + width * 3, region.data() + row * width * 3);
    }
    SendRender(response, int32_t(width), int32_t(height), *source, display, region.data(), 0);
  }

  void Save(const httplib::Request& request, httplib::Response& response) {
    const std::size_t filter = FilterIndex(request.get_param_value("filter"));
    const StoredPicture photo = pictures.Entry(PictureIndex(request.get_param_value("picture")));
    // A session of its own, so the filter's mutex is not taken and previews of the same filter go
    // on; only the places at the gate are shared with them.
    std::unique_ptr<ipmhost::FilterSession> session = NewSession(filter);
    ApplySettings(*session, request);
    RenderGate::Place place(gate);
    // An upload has no folder of the user's to be written into.
    if (request.get_param_value("to") == "download" || photo.uploaded) {
      const Download download = RenderForDownload(*session, photo);
      // Set after the render, so that a failure answered by Guarded is not offered as a download.
      // The name needs no escaping, as RenderForDownload leaves no quote in it.
      response.set_header("Content-Disposition", "attachment; filename=\"" + download.name + "\"");
      response.set_content(download.bytes, "application/octet-stream");
      return;
    }
    SendJson(response, ipmhost::JsonObject({{"written", ipmhost::JsonString(SaveBeside(*session, photo))}}, 0));
  }

  // The current settings as a preset file (JSON or text).
  void SavePreset(const httplib::Request& request, httplib::Response& response) {
    const std::size_t filter = FilterIndex(request.get_param_value("filter"));
    std::unique_ptr<ipmhost::FilterSession> session = NewSession(filter);
    ApplySettings(*session, request);
    // Any format but "text" means JSON, an absent one included.
    const bool json = request.get_param_value("format") != "text";
    response.set_header("Content-Disposition",
                        std::string("attachment; filename=\"") +
                            ipm::embed::NameKey(session->DisplayName()) + (json ? ".json\"" : ".preset\""));
    response.set_content(ipmhost::FormatPreset(session->Record(), json), json ? "application/json" : "text/plain");
  }

  // A preset file's values over the current settings: every control's value after it.
  void LoadPreset(const httplib::Request& request, httplib::Response& response) {
    const std::size_t filter = FilterIndex(request.get_param_value("filter"));
    // The server-wide limit is set for uploads, so presets are held to their own here, before a
    // session is made.
    if (request.body.size() > ipmhost::kMaxPresetBytes) throw Refusal{413, "a preset holds at most 1 MiB"};
    std::unique_ptr<ipmhost::FilterSession> session = NewSession(filter);
    // The request's settings go first, so the preset's values win where both name a control, and
    // the other controls keep the request's.
    ApplySettings(*session, request);
    const std::string file = request.get_param_value("name").empty() ? "preset" : request.get_param_value("name");
    ipmhost::ApplyPresetText(*session, request.body, file);
    std::vector<std::pair<std::string, std::string>> values;
    for (const ipmhost::NamedValue& value : session->Record().values) {
      values.emplace_back(value.name, ipmhost::JsonString(value.value));
    }
    SendJson(response, ipmhost::JsonObject({{"values", ipmhost::JsonObject(values, 0)}}, 0));
  }

  // ---------------------------------------------------------------- wiring

  // Runs `handler`, turning what it throws into an answer with one line.
  template <class Handler>
  httplib::Server::Handler Guarded(Handler handler) {
    return [this, handler](const httplib::Request& request, httplib::Response& response) {
      // The order of the clauses matters: bad_alloc is a std::exception and would be lost in the
      // last one if it came later.
      try {
        (this->*handler)(request, response);
      } catch (const Refusal& refusal) {
        SendJson(response, ErrorJson(refusal.message), refusal.status);
      } catch (const CliError& error) {
        // Bad input in the request is told apart from trouble on this side by the exit status the
        // error carries.
        SendJson(response, ErrorJson(error.what()), error.Status() == ipmhost::kExitUsage ? 400 : 500);
      } catch (const ipmhost::Cancelled&) {
        SendJson(response, ErrorJson("cancelled: the server is stopping"), 503);
      } catch (const std::bad_alloc&) {
        SendJson(response, ErrorJson("not enough memory"), 500);
      } catch (const std::exception& error) {
        SendJson(response, ErrorJson(ipmhost::OneLine(error.what())), 500);
      }
    };
  }

  void Route() {
    server.set_payload_max_length(kMaxUploadBytes);
    // Runs before a route is chosen, so unknown paths are checked too. An empty reason lets the
    // request go on; Handled ends it with the 403.
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
      RequestCredentials credentials{request.get_header_value("Host"), request.get_header_value("Origin"),
                                     request.get_param_value("token"), request.get_header_value(kTokenHeader),
                                     request.get_header_value("Cookie")};
      const std::string refused = RefusalReason(credentials, token, allowedHosts);
      response.set_header("X-Content-Type-Options", "nosniff");
      response.set_header("Referrer-Policy", "no-referrer");
      if (refused.empty()) {
        response.set_header("Cache-Control", "no-store");
        return httplib::Server::HandlerResponse::Unhandled;
      }
      SendJson(response, ErrorJson(refused), 403);
      return httplib::Server::HandlerResponse::Handled;
    });
    server.Get("/", Guarded(&State::Page));
    server.Get(R"(/page/([a-z_]+\.(?:js|css)))", Guarded(&State::Asset));
    server.Get("/api/filters", [this](const httplib::Request&, httplib::Response& response) {
      SendJson(response, FilterListJson(catalog.Filters()));
    });
    server.Get("/api/pictures", [this](const httplib::Request&, httplib::Response& response) {
      SendJson(response, PictureListJson(pictures));
    });
    server.Post("/api/pictures", Guarded(&State::Upload));
    server.Get(R"(/api/filters/(\d+)/ui)", Guarded(&State::Ui));
    server.Get(R"(/api/filters/(\d+)/pictures/([A-Za-z0-9_]+)\.png)", Guarded(&State::FilterPicture));
    server.Get(R"(/api/pictures/(\d+)/source\.png)", Guarded(&State::SourcePicture));
    server.Get("/api/render", Guarded(&State::Render));
    server.Get("/api/zoom", Guarded(&State::Zoom));
    server.Post("/api/save", Guarded(&State::Save));
    server.Get("/api/preset", Guarded(&State::SavePreset));
    server.Post("/api/preset", Guarded(&State::LoadPreset));
  }
};

PanelServer::PanelServer(ipm::embed::Catalog catalog, PictureStore& pictures, const ServerSettings& settings)
    : state_(std::make_unique<State>(std::move(catalog), pictures, settings)) {
  state_->Route();
}

PanelServer::~PanelServer() = default;

int PanelServer::Bind() {
  State& state = *state_;
  const std::string& address = state.settings.listenAddress;
  // bind_to_any_port returns the port the system chose, or a negative number on failure; a fixed
  // port is stored on the way into the call.
  const bool bound = state.settings.port == 0 ? (state.port = state.server.bind_to_any_port(address)) > 0
                                              : state.server.bind_to_port(address, state.port = state.settings.port);
  if (!bound) {
    throw CliError("serve: cannot listen on " + address + ":" + std::to_string(state.settings.port) +
                   " (in use, or not an address of this machine)");
  }
  // With port 0 the real number is known only now. The list must be ready before Run, whose
  // threads read it without a lock.
  state.allowedHosts = AllowedHosts(address, state.port);
  return state.port;
}

std::string PanelServer::Address() const {
  const std::string& address = state_->settings.listenAddress;
  // A wildcard address can be listened on but is no address to open, so loopback stands for it. An
  // IPv6 address goes in brackets to part its colons from the port's: "::1" becomes "[::1]".
  const bool wildcard = address == "0.0.0.0" || address == "::";
  const std::string host = wildcard ? "127.0.0.1" : address.find(':') != std::string::npos ? "[" + address + "]" : address;
  return "http://" + host + ":" + std::to_string(state_->port) + "/?token=" + state_->token;
}

// Blocks while the server runs, so Stop has to come from elsewhere, such as another thread.
void PanelServer::Run() { state_->server.listen_after_bind(); }

void PanelServer::Stop() { state_->server.stop(); }

}  // namespace panel
