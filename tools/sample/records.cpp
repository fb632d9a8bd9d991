#include "tools/sample/records.h"

#include <cctype>
#include <cstdio>
#include <string_view>

#include "text/textcode.h"
#include "tools/sample/polish.h"

namespace sample {
namespace {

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

void pad(std::string& s, size_t width) {
  if (s.size() > width) s.resize(width);
  else s.append(width - s.size(), ' ');
}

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
  if (rng.chance(4)) lead = rng.chance(2) ? " " : "  ";
  std::string_view text = rng.pick(pool(name == "notatka" ? Pool::Phrase : poolFor(lowerOf(t.specName), name)));
  lead += text;
  return lead;
}

void textValue(const TablePlan& t, const FieldPlan& fp, const std::string& name, uint32_t index, int textNo,
               Rng& rng, FieldValue& out) {
  PolishText pt = polish(sourceText(t, fp, name, index, textNo, rng));
  if (fp.field.type == 'M') {
    out.stored = std::move(pt.mazovia);
    out.converted = std::string(trimConverted(pt.cp852));
  } else {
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
    out.stored = text::inkodp(out.stored, kMazovia);
    out.converted = text::inkodp(out.converted, kCp852);
  }
  if (!fp.listed) out.converted = out.stored;
}

// A text field that only a key text names: codes and kinds, in ASCII.
std::string keyText(const TablePlan& t, const std::string& name, uint32_t index, Rng& rng) {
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
  if (name == "nrakt") {
    std::string s = "AK/";
    s += std::to_string(index + 1);
    return s;
  }
  return digits(rng, 4);
}

double numberValue(const TablePlan& t, const std::string& name, uint32_t index, Rng& rng) {
  if (name == "nr" && t.content == Content::FirmList) return t.firmNumbers[index];
  if (name == "nr" || name == "wskaznik" || name == "numer" || name == "stacja" || name == "osoba" ||
      startsWith(name, "id"))
    return index + 1;
  if (name == "rok") return 2007;
  if (name == "grupa") return 1 + rng.below(5);
  if (name == "wyrob") return 1 + rng.below(9);
  if (name == "nrdorv") return 1 + rng.below(999);
  if (name == "zatrud") return rng.below(2);
  if (name == "kwota") return rng.below(10000000) / 100.0;
  return rng.below(1000);
}

std::string dateValue(const std::string& name, Rng& rng) {
  if (name == "datazm" && rng.chance(5)) return std::string(8, ' ');
  int year = name == "dataur" ? 1950 + static_cast<int>(rng.below(45)) : 2007;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02u%02u", year, 1 + rng.below(12), 1 + rng.below(28));
  return buf;
}

}  // namespace

std::string_view trimConverted(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' ||
                           text.front() == '\n'))
    text.remove_prefix(1);
  return text;
}

void makeRecord(const TablePlan& t, uint32_t index, RecordPlan& out) {
  Rng rng(mixSeed(t.seed, index));
  out.values.resize(t.fields.size());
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
        if (fp.listed || name == "notatka" || name == "notatkam") {
          textValue(t, fp, name, index, fp.listed ? textNo++ : 0, rng, v);
        } else {
          std::string s = t.content == Content::MonthList && name == "miesiac" ? t.monthCodes[index]
                                                                               : keyText(t, name, index, rng);
          pad(s, fp.field.length);
          v.stored = fp.coded ? text::inkodp(s, kMazovia) : s;
          v.converted = v.stored;
        }
        break;
      case 'N':
        v.stored = number(numberValue(t, name, index, rng), fp.field);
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
        v.stored = std::string(fp.field.length, ' ');
        v.converted = v.stored;
    }
  }
}

}  // namespace sample
