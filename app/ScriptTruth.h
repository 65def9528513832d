// The true values a finished measurement is checked against, from the targets its points were
// aimed at. Worked in double precision, so that the truth adds no error of its own to the
// single-precision measurement it judges.
#pragma once

#include "platform/scenegraph/SCNVector.h"

#include <span>

namespace vantri {

// Metres between two targets.
double trueLength(const SCNVector3& a, const SCNVector3& b);

// Square metres inside the closed polygon through `corners` (the first not repeated at the end),
// by Newell's method: half the length of the sum of the edges' cross products. For a flat polygon
// that is its area whatever its slant, convex or not; for one that is not quite flat it is the
// area of its shadow on the plane across that sum, the largest shadow any plane shows. Zero with
// fewer than three corners.
double trueArea(std::span<const SCNVector3> corners);

} // namespace vantri
