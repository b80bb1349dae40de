#include "host/violation_log.h"

namespace ipmhost {

ViolationLog& UnboundViolations() {
  static ViolationLog log;
  return log;
}

}  // namespace ipmhost
