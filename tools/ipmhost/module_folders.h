// Where ipmhost looks for filter modules, in this order: the folders given
// with --modules, the folders of IPM_MODULE_PATH (separated by ':'), then the
// folders next to the program: the build tree's modules/ and the installed
// lib/oru-vivetone/modules/. The first module that offers a filter wins.
#pragma once

#include <string>
#include <vector>

namespace ipmhost {

std::vector<std::string> ModuleFolders(const std::vector<std::string>& fromOptions);

// The folder of the running program's executable, "" when unknown.
std::string ProgramFolder();

// The *.ipm files of the folders, folder by folder, sorted by name within
// a folder; folders that do not exist are skipped.
std::vector<std::string> ModuleFiles(const std::vector<std::string>& folders);

// True when `argument` names a module file rather than a filter.
bool LooksLikeModulePath(const std::string& argument);

}  // namespace ipmhost
