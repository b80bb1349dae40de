/*
 * Names, renders and delivers a filtered copy of a whole photo, either as a new file in the
 * photo's folder or as bytes in memory. Both ways build the name with ResultName and share Render,
 * which fills an AtomicOutput's temporary file; they part afterwards, one committing the file
 * under its name, the other reading it back uncommitted. Nothing here sets a control, so the
 * caller's session must already hold the settings wanted.
 */
#include "full_size.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "atomic_output.h"
#include "cli_error.h"
#include "file_format.h"
#include "host/embed/names.h"
#include "input_file.h"
#include "progress.h"
#include "render_picture.h"

namespace panel {
namespace {

namespace fs = std::filesystem;

// Renders `photo` into `output`'s temporary file, as apply does without --stats.
void Render(ipmhost::FilterSession& session, const StoredPicture& photo, ipmhost::AtomicOutput& output) {
  ipmhost::FormatForPath(output.Target());
  ipmhost::RenderSettings render;
  render.display = false;
  ipmhost::ProgressBar progress(false);
  ipmhost::RenderPictureFile(session, ipmhost::InputFile::Open(photo.path, false), output, render, progress);
}

// With a filter whose NameKey is "blur", "a/cat.jpg" gives "cat-blur.jpg" for n = 1 and
// "cat-blur-2.jpg" for n = 2; the folder is dropped.
std::string ResultName(const std::string& photo, const std::string& filterName, int n) {
  const fs::path path(photo);
  return path.stem().string() + "-" + ipm::embed::NameKey(filterName) + (n == 1 ? "" : "-" + std::to_string(n)) +
         path.extension().string();
}

}  // namespace

std::string NameBeside(const std::string& photo, const std::string& filterName) {
  const fs::path folder = fs::path(photo).parent_path();
  std::error_code error;
  for (int n = 1;; ++n) {
    const std::string candidate = (folder / ResultName(photo, filterName, n)).string();
    // symlink_status looks at a link itself, so a link that points nowhere still counts as a taken
    // name.
    if (!fs::exists(fs::symlink_status(candidate, error))) return candidate;
  }
}

std::string SaveBeside(ipmhost::FilterSession& session, const StoredPicture& photo) {
  const std::string target = NameBeside(photo.path, session.DisplayName());
  ipmhost::OutputSet outputs;
  Render(session, photo, outputs.Add(target));
  outputs.CommitAll();
  return target;
}

Download RenderForDownload(ipmhost::FilterSession& session, const StoredPicture& photo) {
  std::error_code error;
  const fs::path temporary = fs::temp_directory_path(error);
  const std::string name = ResultName(photo.shownName, session.DisplayName(), 1);
  // Never committed: its temporary file is the download, removed with it.
  ipmhost::AtomicOutput output(((error ? fs::path("/tmp") : temporary) / ("ipmhost-serve-" + name)).string());
  Render(session, photo, output);
  std::ifstream file(output.TemporaryPath(), std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  if (!file.good() && !file.eof()) throw ipmhost::CliError(photo.shownName + ": cannot read back the result");
  Download download{"", bytes.str()};
  // Any other byte becomes '_', so a quote or line break in the photo's name cannot end the header
  // that will carry it: "my cat-blur.jpg" turns into "my_cat-blur.jpg".
  for (const char c : name) {
    download.name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_') ? c : '_';
  }
  return download;
}

}  // namespace panel
