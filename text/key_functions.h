// The text-code routines under the names that index key texts call
// ("duzep(nazwa)", "outkodp(kod)"): DUZEP upper-cases inside the code and
// OUTKODP decodes under the selector NPOLLIT holds at the moment of each
// evaluation (textcode.h). The program, its tests and its tools register
// them through this one function, so that what a test sees is what the
// program writes.
#pragma once

namespace text {

// Gives the index key evaluator (platform/table/key_expr.h) duzep and
// outkodp; registering again replaces them with the same routines.
void registerKeyFunctions();

}  // namespace text
