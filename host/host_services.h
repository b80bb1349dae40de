// The plain functions behind the ipmHost record's tables and behind the
// operations table of every host image: each finds its Host or HostImage
// from the record it is given and calls it; a record the host did not make
// is reported (UnboundViolations) and answered with an error.
#pragma once

#include "module/ipm_records.h"

namespace ipm::host {

// Fills the record's IsCancelled and its two service tables.
void InstallServices(ipmHost& record);

// LockRegion and UnlockRegion, for every image's record.
const ipmImageOperations& ImageOperations();

}  // namespace ipm::host
