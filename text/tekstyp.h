#ifndef MODYFIKATOR_TEXT_TEKSTYP_H_
#define MODYFIKATOR_TEXT_TEKSTYP_H_

#include <cstddef>

#include "text/text_table.h"

namespace text {

// The payroll message table: the numbered vocabulary of the payroll program
// (menu labels and their descriptions, field labels, column headings,
// questions and messages), 662 texts in tilde notation over 680 slots.
// This program itself reads slots 129, 130 and 436; the rest are carried
// byte for byte.
inline constexpr std::size_t kTekstypSlots = 680;

// Builds the global table TEKSTYP afresh. Every build gives the same
// contents; the table object stays the same, so references remain valid.
void tekstyp();

// The global table TEKSTYP. Built by tekstyp(); a read before the first build
// builds it.
const TextTable& TEKSTYP();

}  // namespace text

#endif  // MODYFIKATOR_TEXT_TEKSTYP_H_
