// Rounding of amounts to a number of decimals, halves away from zero, as
// the amount was meant in decimal: 1.005 rounds to 1.01 although its binary
// value lies a little below 1.005.
#pragma once

namespace transfer {

// `x` rounded to `decimals` places (0 to 10). The decimal meant is the one
// that 15 significant digits give; the result is the double nearest to the
// rounded decimal.
double roundHalfAway(double x, int decimals);

}  // namespace transfer
