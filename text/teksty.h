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

// The slots that routines take their texts from by number.
inline constexpr int kTekstyNoHelpForTopic = 1;  // "Brak pomocy dla tej opcji"
inline constexpr int kTekstyRetry = 2;           // "Powt~orz"
inline constexpr int kTekstyExit = 3;            // "Wyj~scie"
inline constexpr int kTekstyNoAccess = 4;        // "Brak dost~epu do zbioru"
inline constexpr int kTekstyNeedsExclusive = 6;  // "Funkcja wymaga wy~l~acznego dost~epu do zbioru"
inline constexpr int kTekstyHelp = 10;           // "Pomoc"
inline constexpr int kTekstyBrowse = 14;         // "Przegl."
inline constexpr int kTekstyChoice = 17;         // "Wyb~or"
inline constexpr int kTekstyChanges = 52;        // "Zmiany"
inline constexpr int kTekstyPoint = 71;          // "Wskazanie"
inline constexpr int kTekstyPleaseWait = 73;     // "Prosz~e czeka~c..."
inline constexpr int kTekstyErrorInFiles = 76;   // "B~l~ad w zbiorach.;Wykonaj Porz~adki;..."
inline constexpr int kTekstyFilesDamaged = 77;   // "Zbiory uszkodzone"
inline constexpr int kTekstyNoHelpTable = 85;    // "Brak pomocy dla programu"
inline constexpr int kTekstyNext = 115;          // "Nast~epny"

}  // namespace text

#endif  // MODYFIKATOR_TEXT_TEKSTY_H_
