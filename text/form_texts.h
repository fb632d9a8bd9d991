#ifndef MODYFIKATOR_TEXT_FORM_TEXTS_H_
#define MODYFIKATOR_TEXT_FORM_TEXTS_H_

#include "text/text_table.h"

namespace text {

// The text tables of the payroll program's forms and printouts, in tilde
// notation. Each call builds a new table that belongs to the caller; changing
// it never reaches another table or a later call.

TextTable tekstylp();  // basic payroll list, contract pay lists: 14 slots
TextTable tpit();      // income-tax declarations and information: 140 slots
TextTable tzus();      // social-insurance declarations: 48 slots
TextTable tkw();       // pay, income and benefit cards: 44 slots
TextTable tdok();      // employment documents and insurance reports: 216 slots
TextTable tdodat();    // additional payroll lists, board pay list: 19 slots
TextTable timp();      // import of persons from transmission files: 5 slots
TextTable twyr();      // piece-work: 12 slots
TextTable tzest();     // programmed statements: 23 slots
TextTable tzwol();     // sick leave, absences, benefit list: 70 slots
TextTable trp7();      // RP-7 certificate of employment and pay: 40 slots

}  // namespace text

#endif  // MODYFIKATOR_TEXT_FORM_TEXTS_H_
