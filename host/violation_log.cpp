/*
 * Keeps one log for the whole process, created on first use.
 */
#include "host/violation_log.h"

namespace ipm::host {

ViolationLog& UnboundViolations() {
  static ViolationLog log;
  return log;
}

}  // namespace ipm::host
