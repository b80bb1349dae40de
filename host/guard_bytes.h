// Guard bytes: the padding of a PlaneBlock (after every row, between planes,
// the margins before and after) filled with a position-dependent pattern, so
// that a write landing outside the pixels shows up when the guards are
// checked. Part of the checking layer (image_checks.h).
#pragma once

#include <cstdint>
#include <string>

#include "host/plane_block.h"

namespace ipm::host {

// Writes the pattern into every padding byte of `block`.
void FillGuards(PlaneBlock& block);

// Empty while every guard byte of the rows `block` still holds (from
// DiscardedRows() on) and of its margins and gaps holds its pattern (a
// block given up whole has none left); otherwise how many bytes are damaged
// and where the first lies.
std::string DamagedGuard(const PlaneBlock& block);

// The same over the padding of the rows still held up to image row
// `endRow` alone (rows about to be given up; the margins and gaps are
// looked at only with the last rows, whose neighbours they are).
std::string DamagedGuardOfRows(const PlaneBlock& block, int32_t endRow);

}  // namespace ipm::host
