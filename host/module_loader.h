// Module: one loaded filter module. Load() opens the library, calls its one
// export IPMGETFUNCTIONS, checks the records it hands back (module functions
// version 2, module info version 2, a non-empty filter list whose entries
// carry names and a factory) and lists the filters. The library stays loaded
// while the Module or any FilterInstance made from it lives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/filter_instance.h"
#include "module/ipm_records.h"

namespace ipm::host {

class Host;

struct FilterDescription {
  std::string identifier;
  std::string displayName;
  std::string category;
  int32_t kind = 0;
};

class Module {
 public:
  // Null on failure, with a message naming the file and what is wrong in
  // *error: "cannot load <path>: <reason>", "<path> does not export
  // IPMGETFUNCTIONS", "<path>: module functions version 5, expected 2", ...
  static std::unique_ptr<Module> Load(const std::string& path, std::string* error);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  const std::string& Path() const { return path_; }
  const std::string& Vendor() const { return vendor_; }
  const std::string& AboutMenuKey() const { return aboutMenuKey_; }
  const std::vector<FilterDescription>& Filters() const { return filters_; }
  const FilterDescription* FindFilter(const std::string& identifier) const;
  const ipmModuleFunctions& Functions() const { return *functions_; }

  // Calls CreateFilter with the host's record. Null, with a message, when the
  // module answers null or hands out an unusable interface.
  std::unique_ptr<FilterInstance> CreateFilter(Host& host, const std::string& identifier,
                                               std::string* error) const;

 private:
  class Library;
  Module(std::string path, std::shared_ptr<Library> library);

  std::string path_;
  std::shared_ptr<Library> library_;
  const ipmModuleFunctions* functions_ = nullptr;
  std::string vendor_;
  std::string aboutMenuKey_;
  std::vector<FilterDescription> filters_;
};

}  // namespace ipm::host
