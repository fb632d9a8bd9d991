/*
 * Makes record n of a planned table on demand. makeRecord seeds a generator from the table seed
 * and the record index, then walks the fields in order. Each field gets a stored value, the bytes
 * written to the table with Polish text in Mazovia, and a converted value, what the conversion
 * should leave, taken from the code page 852 form. Text fields draw from the Polish pools by field
 * name, key and code fields get ASCII codes, and numbers and dates are formatted to the field
 * width. liveRecordCount and liveStoredValues replay every record to count or collect the
 * undeleted ones.
 */
#include "tools/sample/records.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string_view>

#include "text/textcode.h"
#include "tools/sample/polish.h"

namespace sample {
namespace {

// These are the code-page selectors passed to text::inkodp, the same values that "polli.mem" uses
// for Mazovia (1) and converted texts (2).
constexpr int kMazovia = 1;
constexpr int kCp852 = 2;

std::string lowerOf(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Which pool a text field draws from, by its name (and the table for the
// names that mean different things in different tables).
Pool poolFor(std::string_view table, const std::string& f) {
  // The tests run in order and the first match wins, so "nazwa" reaches only its table-dependent
  // branch, and any name that matches nothing falls to phrases.
  if (f == "nazwisko" || f == "nazodp" || f == "nazrod" || f == "pracow") return Pool::Surname;
  if (startsWith(f, "imie") || f == "imiona" || f == "ojciec" || f == "matka") return Pool::FirstName;
  if (startsWith(f, "ulic") || f == "wulic" || startsWith(f, "adr")) return Pool::Street;
  if (startsWith(f, "wojew") || f == "wwojew") return Pool::Region;
  if (startsWith(f, "bank")) return Pool::Bank;
  if (f == "firma" || f == "pracod" || f == "orej" || f == "sad") return Pool::Company;
  if (f == "nazwa") {
    if (table == "banki") return Pool::Bank;
    if (table == "bazza" || table == "bazzus" || table == "bazskarb") return Pool::Company;
    return Pool::Phrase;
  }
  if (startsWith(f, "miejs") || startsWith(f, "miezam") || f == "miejur" || startsWith(f, "poczta") ||
      f == "wpoczta" || startsWith(f, "dzieln") || startsWith(f, "wdzieln") || startsWith(f, "powiat") ||
      f == "gmina" || f == "krajzam")
    return Pool::Place;
  if (f == "stanow") return Pool::Job;
  if (startsWith(f, "tresc") || f == "warunki" || f == "pouczenie" || f == "paragrafy" ||
      startsWith(f, "zakres") || startsWith(f, "zalec") || startsWith(f, "opis"))
    return Pool::Sentence;
  return Pool::Phrase;
}

// Cuts to width or pads with blanks to width, so every character field gets its exact length.
void pad(std::string& s, size_t width) {
  if (s.size() > width) s.resize(width);
  else s.append(width - s.size(), ' ');
}

// Right-aligns the value in the field width with the field's decimals: length 8, decimals 2 and
// 12.5 give "   12.50".
std::string number(double value, const platform::table::Field& f) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*f", f.length, f.decimals, value);
  return buf;
}

std::string digits(Rng& rng, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += static_cast<char>('0' + rng.below(10));
  return s;
}

// A listed or note text: the source text with its leading blanks (or line
// ends, in a memo), in both code pages.
std::string sourceText(const TablePlan& t, const FieldPlan& fp, const std::string& name, uint32_t index,
                       int textNo, Rng& rng) {
  const bool memo = fp.field.type == 'M';
  // Record 0 is fixed. The pangram's case alternates with textNo, and only textNo 1 gets the
  // leading blank. A memo adds a second, upper-case line and a trailing line end.
  if (index == 0) {
    // The first record of every table shows all 18 letters, once with a
    // leading blank.
    std::string s = textNo % 2 == 0 ? std::string(kPangram) : std::string(kPangramUpper);
    if (textNo == 1) s.insert(0, 1, ' ');
    if (memo) {
      s += "\r\n";
      s += kPangramUpper;
      s += "\r\n";
    }
    return s;
  }
  // One record in six (memo) or seven (others) leaves the text empty. This draw comes first, so it
  // shifts the stream for every later field of the record.
  if (rng.chance(memo ? 6 : 7)) return "";
  std::string lead;
  if (memo) {
    if (rng.chance(3)) lead = rng.chance(2) ? "\r\n" : "  ";
    std::string s = lead;
    int lines = 1 + static_cast<int>(rng.below(3));
    for (int l = 0; l < lines; ++l) {
      if (l) s += "\r\n";
      s += rng.pick(pool(Pool::Sentence));
    }
    if (rng.chance(3)) s += "\r\n";
    return s;
  }
  // Stored texts keep their leading blanks, while textValue trims them from the expected value.
  if (rng.chance(4)) lead = rng.chance(2) ? " " : "  ";
  // "notatka" draws phrases whatever its table; other names go through poolFor with the
  // lower-cased table name.
  std::string_view text = rng.pick(pool(name == "notatka" ? Pool::Phrase : poolFor(lowerOf(t.specName), name)));
  lead += text;
  return lead;
}

void textValue(const TablePlan& t, const FieldPlan& fp, const std::string& name, uint32_t index, int textNo,
               Rng& rng, FieldValue& out) {
  // Both code pages come from the same source text, so the stored and the expected bytes line up
  // character by character before any cutting.
  PolishText pt = polish(sourceText(t, fp, name, index, textNo, rng));
  if (fp.field.type == 'M') {
    out.stored = std::move(pt.mazovia);
    // A memo's expected text is trimmed but not padded; its stored text keeps its leading line
    // ends and blanks.
    out.converted = std::string(trimConverted(pt.cp852));
  } else {
    // The expected value is cut to the field first, then trimmed and padded again. A leading blank
    // therefore moves it one place left: " Zażółć" in a field of 20 is expected as "Zażółć"
    // followed by 14 blanks.
    std::string m = std::move(pt.mazovia);
    pad(m, fp.field.length);
    std::string e = pt.cp852;
    if (e.size() > fp.field.length) e.resize(fp.field.length);
    e = std::string(trimConverted(e));
    pad(e, fp.field.length);
    out.stored = std::move(m);
    out.converted = std::move(e);
  }
  if (fp.coded) {
    // Coded fields pass through text::inkodp after padding, each side with its own code-page
    // selector.
    out.stored = text::inkodp(out.stored, kMazovia);
    out.converted = text::inkodp(out.converted, kCp852);
  }
  // A field not on the conversion list is expected to come out exactly as written.
  if (!fp.listed) out.converted = out.stored;
}

// Pay-component codes: ordinary pay ("u"), pay of non-employees ("f"),
// allowances ("z"; z06 to z09 renamed by the monthly transfer).
constexpr std::string_view kComponents[] = {"u01", "u02", "u03", "f01", "f02", "z06", "z07",
                                            "z08", "z09", "p01", "p02", "u04", "u05", "f03"};
// Absence kinds: sickness ("C"), maternity ("M"), care ("O").
constexpr std::string_view kAbsenceKinds[] = {"C", "M", "O"};

// Text fields whose values follow from what the routines do with them.
bool routineText(const TablePlan& t, const std::string& name, uint32_t index, Rng& rng, std::string& out) {
  // Returns false for any name it does not know, so the caller can fall back. It draws from rng
  // only on the branch taken.
  const std::string table = lowerOf(t.specName);
  char buf[32];
  if (table == "bazza" && name == "kod") {
    // Two draws are formatted as a postal code: 7 and 42 give "07-042".
    std::snprintf(buf, sizeof buf, "%02u-%03u", rng.below(100), rng.below(1000));
    out = buf;
  } else if (table == "bazgmin" && name == "kod") {
    out = "14" + digits(rng, 5);
  } else if (name == "dom") {
    out = std::to_string(1 + rng.below(120));
    if (rng.chance(5)) out += 'a';
  } else if (name == "mieszk") {
    out = rng.chance(3) ? "" : std::to_string(1 + rng.below(60));
  } else if (name == "wnrdow") {
    out = rng.chance(2) ? "" : "PL" + digits(rng, 8);
  } else if (name == "rodzaj" && (table == "skladpla" || table == "skpl")) {
    // The codes cycle by record index, not by rng: record 0 gets u01, and record 14 gets u01
    // again.
    out = kComponents[index % std::size(kComponents)];
  } else if (name == "rodzaj" && (table == "zwolnien" || table == "wypzwol")) {
    out = kAbsenceKinds[index % std::size(kAbsenceKinds)];
  } else if (name == "wsklafp" || name == "sklafp" || name == "drukujzero") {
    // Half the records leave the flag empty (zero characters) and the rest hold "T".
    out.assign(rng.chance(2) ? 0 : 1, 'T');  // blank ones get "T" from the transfer
  } else if (name == "pitbrutto" || name == "b" || name == "dorv_fp") {
    out = rng.chance(2) ? "T" : "N";
  } else if (name == "spospla") {
    out = rng.chance(2) ? "G" : "P";  // cash or transfer
  } else if (name == "pola") {
    // One flag a printout setting; from position 20 on not yet filled.
    for (int i = 0; i < 19; ++i) out += rng.chance(2) ? '1' : '0';
  } else if (name == "rok") {
    out = "2007";
  } else {
    return false;
  }
  return true;
}

// A text field that only a key text names: codes and kinds, in ASCII.
std::string keyText(const TablePlan& t, const std::string& name, uint32_t index, Rng& rng) {
  std::string routine;
  if (routineText(t, name, index, rng, routine)) return routine;
  // A monthly table uses its own month; any other table gets one of 0701 to 0712.
  if (name == "miesiac" || name == "okres") {
    if (!t.month.empty()) return t.month;
    return monthCode(static_cast<int>(rng.below(12)));
  }
  if (name == "rok") return "2007";
  if (name == "rodzaj") {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02u", 1 + rng.below(5));
    return buf;
  }
  if (name == "kod") return digits(rng, 4);
  if (name == "konto") return digits(rng, 26);
  // Uses the record index, so record 0 gets "AK/1".
  if (name == "nrakt") {
    std::string s = "AK/";
    s += std::to_string(index + 1);
    return s;
  }
  return digits(rng, 4);
}

// The largest whole number a number field holds, at most 999.
double widest(const platform::table::Field& f) {
  // The whole-number digits are the length less the decimals and the point. Length 8 with 2
  // decimals leaves 5 digits, capped at 1000, so values run 0 to 999. Length 2 with no decimals
  // gives 100, so values run 0 to 99.
  int digits = f.length - (f.decimals ? f.decimals + 1 : 0);
  double most = 1;
  for (int i = 0; i < digits && most < 1000; ++i) most *= 10;
  return most;
}

double numberValue(const TablePlan& t, const FieldPlan& fp, const std::string& name, uint32_t index, Rng& rng) {
  const std::string table = lowerOf(t.specName);
  // Trace: index 0 gives station 1, print 1; index 1 gives station 2, print 1; index 2 gives
  // station 1, print 2.
  if (table == "k_wydruk" || table == "w_druk") {
    // Print definitions: workstations 1 and 2, each pair once.
    if (name == "stacja") return 1 + index % 2;
    if (name == "wydruk") return 1 + index / 2;
  }
  if (name == "idumowy" && (table == "wypzlec" || table == "wypdziel"))
    return index % 4 == 3 ? 0 : 1 + index / 2;  // payouts of contracts 1, 2 ... and some of none
  if (name == "idzlec" || name == "iddziela" || name == "tytub") return 500;  // counters past every id given
  if (name == "typpra") return 1 + index % 2;
  if (name == "stawproc") return index % 3 == 0 ? 100 : index % 3 == 1 ? 80 : 70;
  if (name == "ulgapod") return 1;
  if (name == "wtypdoktoz") return 0;
  if (startsWith(name, "dnizas") || startsWith(name, "dni") || name == "narast" || name == "ciagdni")
    return rng.below(30);
  // This test must come before the general "nr" test, so the firm list's numbers follow its
  // planned record order, deleted firm included.
  if (name == "nr" && t.content == Content::FirmList) return t.firmNumbers[index];
  if (name == "nr" || name == "wskaznik" || name == "numer" || name == "stacja" || name == "osoba" ||
      startsWith(name, "id"))
    return index + 1;
  if (name == "rok") return 2007;
  if (name == "grupa") return 1 + rng.below(5);
  if (name == "wyrob") return 1 + rng.below(9);
  if (name == "nrdorv") return 1 + rng.below(999);
  if (name == "zatrud") return rng.below(2);
  // Cents from a draw below 10,000,000, so values run 0.00 to 99,999.99.
  if (name == "kwota") return rng.below(10000000) / 100.0;
  // Any other number field gets a draw below 1000, folded into the field's whole-number range by
  // fmod.
  return std::fmod(rng.below(1000), widest(fp.field));
}

std::string dateValue(const std::string& name, Rng& rng) {
  // One change date in five is blank: eight spaces, the width of the YYYYMMDD form below.
  if (name == "datazm" && rng.chance(5)) return std::string(8, ' ');
  int year = name == "dataur" ? 1950 + static_cast<int>(rng.below(45)) : 2007;
  char buf[16];
  // Days stop at 28, so every month gives a valid date. Birth years run 1950 to 1994, and every
  // other date falls in 2007.
  std::snprintf(buf, sizeof buf, "%04d%02u%02u", year, 1 + rng.below(12), 1 + rng.below(28));
  return buf;
}

}  // namespace

// Trims only blanks from the end, but blanks, tabs, CRs and LFs from the start. The result points
// into the caller's string.
std::string_view trimConverted(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' ||
                           text.front() == '\n'))
    text.remove_prefix(1);
  return text;
}

void makeRecord(const TablePlan& t, uint32_t index, RecordPlan& out) {
  // Each record has its own stream, so record n is made without making records 0 to n-1. Within a
  // record, the order of draws fixes every later value.
  Rng rng(mixSeed(t.seed, index));
  out.values.resize(t.fields.size());
  // A firm or month list uses its planned flags. Otherwise, with at least 3 records, indexes 1, 6,
  // 11 and so on are deleted, and tables of 0 to 2 records have no deleted records.
  if (!t.deletedRecords.empty()) out.deleted = t.deletedRecords[index];
  else out.deleted = t.records >= 3 && index % 5 == 1;

  int textNo = 0;
  for (size_t i = 0; i < t.fields.size(); ++i) {
    const FieldPlan& fp = t.fields[i];
    const std::string name = lowerOf(fp.field.name);
    FieldValue& v = out.values[i];
    switch (fp.field.type) {
      case 'C':
      case 'M':
        // textNo counts only listed fields, so the pangram alternation on record 0 follows them;
        // unlisted Polish or note fields all use 0.
        if (fp.listed || fp.polish || name == "notatka" || name == "notatkam") {
          textValue(t, fp, name, index, fp.listed ? textNo++ : 0, rng, v);
        } else {
          // The month list's "miesiac" takes its planned code, so the record order and the deleted
          // month come from the plan.
          std::string s = t.content == Content::MonthList && name == "miesiac" ? t.monthCodes[index]
                                                                               : keyText(t, name, index, rng);
          pad(s, fp.field.length);
          v.stored = fp.coded ? text::inkodp(s, kMazovia) : s;
          v.converted = v.stored;
        }
        break;
      case 'N':
        v.stored = number(numberValue(t, fp, name, index, rng), fp.field);
        v.converted = v.stored;
        break;
      case 'D':
        v.stored = dateValue(name, rng);
        v.converted = v.stored;
        break;
      case 'L':
        v.stored.assign(1, rng.chance(2) ? 'T' : 'F');
        v.converted = v.stored;
        break;
      default:
        // Any other field type is filled with blanks to its length.
        v.stored = std::string(fp.field.length, ' ');
        v.converted = v.stored;
    }
  }
}

// Replays every record, because deletion is decided inside makeRecord; the time grows with the
// record count, but the memory does not.
uint32_t liveRecordCount(const TablePlan& t) {
  RecordPlan rec;
  uint32_t n = 0;
  for (uint32_t i = 0; i < t.records; ++i) {
    makeRecord(t, i, rec);
    n += !rec.deleted;
  }
  return n;
}

// The field is looked up by exact, case-sensitive name, and an unknown name gives an empty list.
// Values are the padded stored bytes of the undeleted records, in record order.
std::vector<std::string> liveStoredValues(const TablePlan& t, std::string_view field) {
  std::vector<std::string> out;
  size_t k = 0;
  while (k < t.fields.size() && t.fields[k].field.name != field) ++k;
  if (k == t.fields.size()) return out;
  RecordPlan rec;
  for (uint32_t i = 0; i < t.records; ++i) {
    makeRecord(t, i, rec);
    if (!rec.deleted) out.push_back(rec.values[k].stored);
  }
  return out;
}

}  // namespace sample
