// Catalog: the modules of folders, and the filters they offer.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <new>
#include <system_error>

#include "host/embed/filter_impl.h"
#include "host/embed/names.h"
#include "host/embed/ui_texts.h"

namespace ipm::embed {
namespace {

namespace fs = std::filesystem;

// Lower-case letters and digits alone: "Reflector: Soft Gold" and
// "reflector-soft-gold" both give "reflectorsoftgold".
std::string Squeezed(const std::string& text) {
  std::string squeezed;
  for (const char c : text) {
    // The casts to unsigned char matter: isalnum and tolower are undefined for negative values,
    // which the bytes of non-ASCII text are where char is signed.
    if (std::isalnum(static_cast<unsigned char>(c))) squeezed += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return squeezed;
}

std::string Described(const FilterInfo& filter) { return filter.identifier + " (\"" + filter.displayName + "\")"; }

// The *.ipm files of `folder`, by name; kNotFound when it is not a folder.
Status ModuleFiles(const std::string& folder, std::vector<std::string>* files) {
  // The error_code forms of the filesystem calls report instead of throwing, so a folder that
  // cannot be examined also ends here as kNotFound.
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    return Status::Error(ErrorKind::kNotFound, folder + ": no such folder");
  }
  std::vector<std::string> inFolder;
  // increment(error) stands in for ++, which would throw. A failure ends the loop and is reported
  // below, before anything has been added to `files`.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() == ".ipm" && it->is_regular_file(error)) inFolder.push_back(it->path().string());
  }
  if (error) return Status::Error(ErrorKind::kNotFound, folder + ": cannot list the folder: " + error.message());
  // Directory order is unspecified. Sorting makes the load order repeatable, and with it which
  // module wins an identifier that two of them offer. Only this folder's files are sorted, so the
  // order of the folders themselves is kept.
  std::sort(inFolder.begin(), inFolder.end());
  files->insert(files->end(), inFolder.begin(), inFolder.end());
  return {};
}

// Adds the filters of the module at `path`, or the reason it does not load.
void AddModule(const std::string& path, Catalog::Impl& catalog) {
  std::string error;
  std::shared_ptr<const ipm::host::Module> module(ipm::host::Module::Load(path, &error));
  if (!module) {
    catalog.skipped.push_back(SkippedModule{path, error});
    return;
  }
  for (const ipm::host::FilterDescription& description : module->Filters()) {
    // The first offer of an identifier wins, whether the second comes from another module or the
    // same one. Catalog::Create relies on identifiers being unique here.
    const bool known = std::any_of(catalog.filters.begin(), catalog.filters.end(),
                                   [&](const FilterInfo& f) { return f.identifier == description.identifier; });
    if (known) continue;
    catalog.filters.push_back(FilterInfo{description.identifier, description.displayName, description.category, path,
                                         FilterDescription(ClassName(description.identifier))});
    // `modules` runs parallel to `filters`: entry i is the module of filter i, so a module with
    // three new filters is entered three times. Add to both or neither, since Catalog::Create uses
    // one index for the two.
    catalog.modules.push_back(module);
  }
}

Status OutOfMemory() { return Status::Error(ErrorKind::kOutOfMemory, "not enough memory"); }

}  // namespace

Catalog::Catalog(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<Catalog> Catalog::Find(const std::vector<std::string>& folders, Folders policy) {
  try {
    auto impl = std::make_shared<Impl>();
    std::vector<std::string> files;
    for (const std::string& folder : folders) {
      const Status listed = ModuleFiles(folder, &files);
      // A folder that fails has added nothing to `files`, so passing over it leaves the files of
      // the other folders as they were.
      if (!listed.Ok() && policy == Folders::kMustExist) return listed;
    }
    for (const std::string& file : files) AddModule(file, *impl);
    return Catalog(std::move(impl));
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

Result<Catalog> Catalog::Load(const std::string& modulePath) {
  try {
    auto impl = std::make_shared<Impl>();
    AddModule(modulePath, *impl);
    // Only one file was tried, so `skipped` holds at most one entry, and its reason becomes the
    // message.
    if (!impl->skipped.empty()) return Status::Error(ErrorKind::kModule, impl->skipped.front().reason);
    if (impl->filters.empty()) return Status::Error(ErrorKind::kModule, modulePath + ": the module offers no filter");
    return Catalog(std::move(impl));
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

const std::vector<FilterInfo>& Catalog::Filters() const { return impl_->filters; }

const std::vector<SkippedModule>& Catalog::Skipped() const { return impl_->skipped; }

Result<FilterInfo> Catalog::Resolve(const std::string& name) const {
  // Exact identifiers are tried over the whole list first, so a full identifier is never taken for
  // a looser match with an earlier filter.
  for (const FilterInfo& filter : impl_->filters) {
    if (filter.identifier == name) return filter;
  }
  const std::string wanted = Squeezed(name);
  std::vector<const FilterInfo*> starting;
  for (const FilterInfo& filter : impl_->filters) {
    const std::string className = Squeezed(ClassName(filter.identifier));
    const std::string displayName = Squeezed(filter.displayName);
    // A complete name wins at once, even when starts were already collected: with "Soft Gold"
    // listed before "Soft", "soft" gives the second. A name of punctuation alone squeezes to
    // nothing and is kept from counting as complete.
    if (!wanted.empty() && (className == wanted || displayName == wanted)) return filter;
    // rfind from position 0 can match only at the start, which makes it a prefix test. The
    // pointers stay valid because nothing here changes the list.
    if (className.rfind(wanted, 0) == 0 || displayName.rfind(wanted, 0) == 0) starting.push_back(&filter);
  }
  if (starting.size() == 1) return *starting.front();
  if (starting.size() > 1) {
    std::string candidates;
    for (const FilterInfo* filter : starting) candidates += (candidates.empty() ? "" : ", ") + Described(*filter);
    return Status::Error(ErrorKind::kInvalidArgument,
                         "\"" + name + "\" could be any of " + candidates + "; give more of the name");
  }
  std::string known;
  std::vector<std::string> names;
  for (const FilterInfo& filter : impl_->filters) {
    known += (known.empty() ? "" : ", ") + Described(filter);
    names.push_back(ClassName(filter.identifier));
  }
  return Status::Error(ErrorKind::kNotFound, "unknown filter \"" + name + "\"" + DidYouMean(Squeezed(name), names) +
                                                 "; known filters: " + (known.empty() ? std::string("none") : known));
}

}  // namespace ipm::embed
