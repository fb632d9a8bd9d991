// The field structures of the generated tables, derived from the
// conversion's own table lists.
//
// The payroll program's structures are not known here, so each table gets
// what the conversion and its index files need, and a little more:
//   1. every field of the conversion list, a character field of a width
//      that suits its name, or a memo field where the table keeps that text
//      in its memo file;
//   2. every field that a key text names and the list does not, typed by
//      how the key uses it: an argument of str() is a number, of dtos() or
//      dtoc() a date, of duzep(), outkodp(), upper() or left() a text (coded
//      under duzep() and outkodp()); a bare name is typed by its meaning
//      (record numbers are numbers, month codes and kinds are texts);
//   3. a few fields that no list names (a Polish note, an amount, a date, a
//      logical, and in the memo tables a memo), which a conversion must
//      leave alone byte for byte.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/table_rows.h"
#include "platform/table/field.h"

namespace sample {

struct FieldPlan {
  platform::table::Field field;  // name upper case, type, length, decimals
  bool listed = false;           // named in the conversion list
  bool coded = false;            // holds its text in the text code
  bool polish = false;           // not listed, yet holds Polish text (Mazovia)
};

// The structure of table `table` (its name without prefix; for a monthly
// table the family prefix) with this conversion list and these index files.
// `keyFields` are bare field names of other key texts that also belong to
// the table (the configuration index of "port"). Throws std::logic_error
// when a key text uses a field in a way that contradicts its type.
std::vector<FieldPlan> deriveStructure(std::string_view table,
                                       std::span<const convert::ConvField> list,
                                       std::span<const convert::IndexSpec> indexes,
                                       std::span<const convert::IndexSpec> configIndexes = {},
                                       bool extras = true);

// The field names (lower case) that a key text refers to, in order of
// first appearance, each with the type its use asks for (0 when bare).
struct KeyUse {
  std::string name;
  char type;   // 'N', 'D', 'C' or 0 for a bare reference
  bool coded;  // inside duzep() or outkodp()
};
std::vector<KeyUse> keyFields(std::string_view keyText);

}  // namespace sample
