#ifndef MODYFIKATOR_TEXT_TEKSTY_H_
#define MODYFIKATOR_TEXT_TEKSTY_H_

#include <cstddef>

#include "text/text_table.h"

namespace text {

// The interface message table: the short texts the library routines share
// (question buttons, the Retry/Exit message, wait-box texts, key-help labels,
// the damaged-files message), in tilde notation. A ";" in a text ends a line
// of the message box.
inline constexpr std::size_t kTekstySlots = 125;

// Builds the global table TEKSTY afresh: 125 slots, every one but 119 holding
// its text. Every build gives the same contents; the table object stays the
// same, so references to it remain valid.
void dektekst();

// The global table TEKSTY. Built by dektekst(); a read before the first build
// builds it.
const TextTable& TEKSTY();

}  // namespace text

#endif  // MODYFIKATOR_TEXT_TEKSTY_H_
