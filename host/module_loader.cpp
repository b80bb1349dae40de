/*
 * Opens a shared library, checks the tables it hands back and turns its filter list into
 * FilterDescriptions. Library wraps the system's handle, with one implementation for Windows and
 * one for dlopen systems, and unloads in its destructor. Module and each FilterInstance share
 * ownership of it, so module code stays mapped while either can still call it. Load checks each
 * pointer and version before reading further, and its failures come back as null plus a message.
 */
#include "host/module_loader.h"

#include "host/reference_host.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace ipm::host {

// The operating system's handle on the loaded library.
class Module::Library {
 public:
  // Null with the system's reason in *error.
  static std::shared_ptr<Library> Open(const std::string& path, std::string* error);
  // Unloads the library, so it must not run while a function or table of the module is still in
  // use; the shared_ptr holders see to that.
  ~Library();
  void* Symbol(const char* name) const;

 private:
  // Private, so that Open is the only way to make one and handle_ is not null.
  explicit Library(void* handle) : handle_(handle) {}
  void* handle_;
};

#if defined(_WIN32)

namespace {
std::string LastErrorText() {
  // Read first, because later system calls may replace the thread's error code.
  const DWORD code = GetLastError();
  char* text = nullptr;
  // The system allocates the buffer and stores its address in `text`, hence the cast and the
  // LocalFree below. Inserts are ignored because no arguments are passed for placeholders in the
  // message.
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string message = length > 0 && text != nullptr ? std::string(text, length)
                                                      : "error " + std::to_string(code);
  if (text != nullptr) LocalFree(text);
  // System messages end in a line break, which would split the one-line error built in Load.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
    message.pop_back();
  }
  return message;
}
}  // namespace

std::shared_ptr<Module::Library> Module::Library::Open(const std::string& path,
                                                       std::string* error) {
  HMODULE handle = LoadLibraryA(path.c_str());
  if (handle == nullptr) {
    *error = LastErrorText();
    return nullptr;
  }
  return std::shared_ptr<Library>(new Library(handle));
}

Module::Library::~Library() { FreeLibrary(static_cast<HMODULE>(handle_)); }

void* Module::Library::Symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

#else

std::shared_ptr<Module::Library> Module::Library::Open(const std::string& path,
                                                       std::string* error) {
  // RTLD_NOW makes unresolved symbols fail here, with a reason, and not in the middle of a later
  // call. RTLD_LOCAL keeps a module's symbols from resolving those of libraries loaded after it;
  // every module exports the same entry name.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    *error = reason != nullptr ? reason : "unknown reason";
    return nullptr;
  }
  return std::shared_ptr<Library>(new Library(handle));
}

Module::Library::~Library() { dlclose(handle_); }

void* Module::Library::Symbol(const char* name) const { return dlsym(handle_, name); }

#endif

namespace {

// Module lists are short; a longer chain is taken for a broken list.
constexpr int kMaxFilters = 1000;

// Building a std::string from null is undefined, so absent optional texts become empty ones.
std::string Text(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

Module::Module(std::string path, std::shared_ptr<Library> library)
    : path_(std::move(path)), library_(std::move(library)) {}

Module::~Module() = default;

// `error` may be null; the reason from Library::Open is gathered in a local string for that case.
std::unique_ptr<Module> Module::Load(const std::string& path, std::string* error) {
  std::string reason;
  auto fail = [&](const std::string& message) {
    if (error != nullptr) *error = message;
    return nullptr;
  };
  std::shared_ptr<Library> library = Library::Open(path, &reason);
  if (!library) return fail("cannot load " + path + ": " + reason);

  void* symbol = library->Symbol("IPMGETFUNCTIONS");
  if (symbol == nullptr) return fail(path + " does not export IPMGETFUNCTIONS");
  auto getFunctions = reinterpret_cast<ipmGetFunctionsProc>(symbol);

  // Made before the checks, so an early return destroys the half-filled module and, with the local
  // reference gone too, unloads the library. `fail` has copied its message by then.
  std::unique_ptr<Module> module(new Module(path, library));
  module->functions_ = getFunctions();
  const ipmModuleFunctions* functions = module->functions_;
  if (functions == nullptr) return fail(path + ": IPMGETFUNCTIONS returned no function table");
  // Tested before the function pointers are touched, since a table of another version may be laid
  // out differently. The module info below is treated the same way.
  if (functions->version != 2) {
    return fail(path + ": module functions version " + std::to_string(functions->version) +
                ", expected 2");
  }
  if (functions->GetModuleInfo == nullptr || functions->CreateFilter == nullptr) {
    return fail(path + ": module function table without GetModuleInfo or CreateFilter");
  }
  const ipmModuleInfo* info = functions->GetModuleInfo();
  if (info == nullptr) return fail(path + ": GetModuleInfo returned no module info");
  if (info->version != 2) {
    return fail(path + ": module info version " + std::to_string(info->version) +
                ", expected 2");
  }
  if (info->filters == nullptr) return fail(path + ": module info lists no filters");
  module->vendor_ = Text(info->vendor);
  module->aboutMenuKey_ = Text(info->aboutMenuKey);

  int index = 0;
  for (const ipmFilterEntry* entry = info->filters; entry != nullptr; entry = entry->next) {
    // Stops a list that loops back on itself: 1000 entries pass, the 1001st fails the load.
    if (++index > kMaxFilters) return fail(path + ": filter list does not end");
    if (entry->identifier == nullptr || entry->factory == nullptr) {
      return fail(path + ": filter entry " + std::to_string(index) +
                  " has no identifier or no factory");
    }
    // The texts are copied, so the descriptions do not depend on the module's memory; functions_
    // still points at the table the module returned.
    module->filters_.push_back(FilterDescription{entry->identifier, Text(entry->displayName),
                                                 Text(entry->category), entry->kind});
  }
  return module;
}

// Compares exactly, case included. If two entries share an identifier, the first in list order is
// found.
const FilterDescription* Module::FindFilter(const std::string& identifier) const {
  for (const FilterDescription& filter : filters_) {
    if (filter.identifier == identifier) return &filter;
  }
  return nullptr;
}

// The identifier is not looked up in filters_ first; the module itself decides whether it knows
// the name.
std::unique_ptr<FilterInstance> Module::CreateFilter(Host& host, const std::string& identifier,
                                                     std::string* error) const {
  auto fail = [&](const std::string& message) {
    if (error != nullptr) *error = message;
    return nullptr;
  };
  ipmFilterInterface* filter = functions_->CreateFilter(host.Record(), identifier.c_str());
  if (filter == nullptr) {
    return fail(path_ + ": CreateFilter(\"" + identifier + "\") returned no filter");
  }
  // An empty string means the interface is usable; this comes before a FilterInstance is built on
  // it.
  const std::string problem = FilterInstance::CheckInterface(filter);
  if (!problem.empty()) return fail(path_ + ": \"" + identifier + "\": " + problem);
  // Passing library_ gives the instance its own share, so it may outlive this Module.
  return std::make_unique<FilterInstance>(host, filter, identifier, library_);
}

}  // namespace ipm::host
