#include "render_cases.h"
namespace conformance {
void RenderModule(const ipmModuleFunctions&, const std::string&, const std::string&, const std::string&, Report&) {}
}
