/*
 * Compiles key expression texts over record layouts into KeyExpression objects and checks their
 * text, key size, type and decimals. It then evaluates them on one record, either returning a
 * string or writing into a buffer, and on many records laid out at a fixed stride. Text-code
 * functions are registered with setKeyFunction before each test and removed after it, because
 * compile needs them: a missing one makes compile throw. Bad texts must throw a FailureError of
 * kind Expression that quotes the text and names the index file.
 */
#include "platform/table/key_expr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/failure/failure.h"

namespace platform::table {
namespace {

// Stand-ins for the text-code routines that the start-up code registers:
// they only need to keep the length and show that they were called.
void fakeDuzep(std::string_view in, char* out) {
  // Upper-cases only the ASCII letters a to z and writes exactly in.size() bytes, so the part
  // keeps its field's width.
  for (size_t i = 0; i < in.size(); ++i)
    out[i] = (in[i] >= 'a' && in[i] <= 'z') ? static_cast<char>(in[i] - 32) : in[i];
}
// KeysOfARecord expects this to turn "a#b#" into "axbx".
void fakeOutkodp(std::string_view in, char* out) {
  for (size_t i = 0; i < in.size(); ++i) out[i] = in[i] == '#' ? 'x' : in[i];
}

class KeyExprTest : public ::testing::Test {
 protected:
  // These are registered as "OutKodP" but used as outkodp(kod), and removed as "outkodp", so the
  // tests expect the names to match without regard to case.
  void SetUp() override {
    setKeyFunction("duzep", fakeDuzep);
    setKeyFunction("OutKodP", fakeOutkodp);
  }
  // A null function unregisters the name, so no test inherits a function from the one before.
  void TearDown() override {
    setKeyFunction("duzep", nullptr);
    setKeyFunction("outkodp", nullptr);
  }
};

// The fields that the key texts of the payroll tables name. ROK is a number
// in some tables and a text in others, hence two layouts.
std::vector<Field> payrollFields(char rokType) {
  // Each entry is name, type letter, length and decimals. The key sizes in kKeys are sums of these
  // lengths.
  return {
      {"NR", 'N', 4, 0},       {"WSKAZNIK", 'N', 3, 0}, {"STACJA", 'N', 3, 0},
      {"KOD", 'C', 7, 0},      {"NAZWA", 'C', 30, 0},   {"IDZDARZ", 'N', 6, 0},
      {"IDPRAC", 'N', 6, 0},   {"IDRODZUM", 'N', 4, 0}, {"IDSYSPRAC", 'N', 4, 0},
      {"IDUMOWY", 'N', 6, 0},  {"NUMER", 'N', 6, 0},    {"MIESIAC", 'C', 4, 0},
      {"RODZAJ", 'C', 3, 0},   {"ROK", rokType, 4, 0},  {"OSOBA", 'N', 6, 0},
      {"WOJEW", 'C', 20, 0},   {"GMINA", 'C', 25, 0},   {"NRAKT", 'C', 10, 0},
      {"KONTO", 'C', 26, 0},   {"NAZWISKO", 'C', 25, 0}, {"IMIE", 'C', 15, 0},
      {"IMIONA", 'C', 20, 0},  {"DATAUR", 'D', 8, 0},   {"TYTUL", 'C', 40, 0},
      {"ZADANIE1", 'C', 50, 0}, {"GRUPA", 'N', 6, 0},   {"WYROB", 'N', 6, 0},
      {"ZESTAW", 'N', 4, 0},   {"WYDRUK", 'N', 3, 0},   {"NRDORV", 'N', 3, 0},
      {"ZATRUD", 'N', 1, 0},   {"DATAUM", 'D', 8, 0},   {"DATAWYP", 'D', 8, 0},
      {"DATAPOCZ", 'D', 8, 0}, {"DATA", 'D', 8, 0},     {"DATAOD", 'D', 8, 0},
      {"OD", 'D', 8, 0},       {"OKRES", 'C', 7, 0},
  };
}

// `text` is the key text as written, `size` the key size it must compile to, and `type` its key
// type.
struct KeyCase {
  const char* text;
  char rok;  // 'N' or 'C': the layout it is built over
  uint16_t size;
  KeyType type;
};

// These one-letter aliases keep each row of kKeys on one line.
constexpr KeyType T = KeyType::Text;
constexpr KeyType N = KeyType::Number;
constexpr KeyType D = KeyType::Date;

// Every key text the system writes into an index file, with the key size it
// has over the fields above (NAZWISKO 25, IMIONA 20, dtoc 10: name part 55).
const KeyCase kKeys[] = {
    {"nr", 'N', 4, N},
    {"wskaznik", 'N', 3, N},
    {"stacja", 'N', 3, N},
    {"kod", 'N', 7, T},
    {"Nazwa", 'N', 30, T},
    {"IdZdarz", 'N', 6, N},
    {"IdPrac", 'N', 6, N},
    {"IdRodzUm", 'N', 4, N},
    {"IdSysPrac", 'N', 4, N},
    {"IdUmowy", 'N', 6, N},
    {"numer", 'N', 6, N},
    {"miesiac", 'N', 4, T},
    {"rodzaj", 'N', 3, T},
    {"Rok", 'N', 4, N},
    {"rok", 'C', 4, T},
    {"Osoba", 'N', 6, N},
    {"osoba", 'N', 6, N},
    {"upper(nazwa)", 'N', 30, T},
    {"Upper(Wojew)", 'N', 20, T},
    {"Upper(Gmina)", 'N', 25, T},
    {"upper(nrakt)", 'N', 10, T},
    {"duzep(nazwa)", 'N', 30, T},
    {"DuzeP(Nazwa)", 'N', 30, T},
    {"duzep(konto)", 'N', 26, T},
    {"DuzeP(Nazwisko)+DuzeP(Imie)", 'N', 40, T},
    {"outkodp(kod)", 'N', 7, T},
    {"duzep(Tytul)", 'N', 40, T},
    {"DuzeP(Tytul)", 'N', 40, T},
    {"duzep(zadanie1)", 'N', 50, T},
    {"str(grupa,6) + duzep(nazwa)", 'N', 36, T},
    {"str(wyrob,6) + duzep(nazwa)", 'N', 36, T},
    {"str(wyrob,6) + str(numer,6)", 'N', 12, T},
    {"str(zestaw,4) + str(wskaznik,4)", 'N', 8, T},
    {"str(stacja,3) + str(wydruk,3)", 'N', 6, T},
    {"duzep(nazwisko)+duzep(imiona)+dtoc(dataur)", 'N', 55, T},
    {"DuzeP(Nazwisko)+DuzeP(Imiona)+DToC(DataUr)", 'N', 55, T},
    {"duzep(nazwisko)+duzep(imiona)+dtoc(dataur) + upper(rodzaj)", 'N', 58, T},
    {"duzep(nazwisko)+duzep(imiona)+dtoc(dataur)+str(rok,4) + str(numer,6)", 'N', 65, T},
    {"DuzeP(Nazwisko)+DuzeP(Imiona)+Okres", 'N', 52, T},
    {"left(str(nrdorv,3),1)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)", 'N', 56, T},
    {"left(str(nrdorv,3),1) +duzep(nazwisko)+duzep(imiona)+dtoc(dataur)", 'N', 56, T},
    {"left(str(nrdorv,3),2)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)", 'N', 57, T},
    {"left(str(nrdorv,3),2) +duzep(nazwisko)+duzep(imiona)+dtoc(dataur)", 'N', 57, T},
    {"str(nrdorv,3)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)", 'N', 58, T},
    {"str(nrdorv,3) +duzep(nazwisko)+duzep(imiona)+dtoc(dataur)", 'N', 58, T},
    {"Left(Str(NrDorv,3),1)+DuzeP(Nazwisko)+DuzeP(Imiona)+DToC(DataUr)", 'N', 56, T},
    {"Left(Str(NrDorv,3),2)+DuzeP(Nazwisko)+DuzeP(Imiona)+DToC(DataUr)", 'N', 57, T},
    {"Str(NrDorv,3)+DuzeP(Nazwisko)+DuzeP(Imiona)+DToC(DataUr)", 'N', 58, T},
    {"str(zatrud,1)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)", 'N', 56, T},
    {"str(zatrud,1)+left(str(nrdorv,3),1)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)", 'N', 57, T},
    {"str(zatrud,1)+left(str(nrdorv,3),1) +duzep(nazwisko)+duzep(imiona)+dtoc(dataur)", 'N', 57, T},
    {"str(zatrud,1)+left(str(nrdorv,3),2)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)", 'N', 58, T},
    {"str(zatrud,1)+left(str(nrdorv,3),2) +duzep(nazwisko)+duzep(imiona)+dtoc(dataur)", 'N', 58, T},
    {"str(zatrud,1)+str(nrdorv,3)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)", 'N', 59, T},
    {"str(zatrud,1)+str(nrdorv,3) +duzep(nazwisko)+duzep(imiona)+dtoc(dataur)", 'N', 59, T},
    {"str(wskaznik,3) + duzep(nazwisko)+duzep(imiona) + dtoc(dataur)", 'N', 58, T},
    {"str(wskaznik,3) + duzep(nazwisko)+duzep(imiona)+dtoc(dataur)", 'N', 58, T},
    {"str(wskaznik,3) + left(str(nrdorv,3),1)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)", 'N', 59, T},
    {"str(wskaznik,3) + left(str(nrdorv,3),1) +duzep(nazwisko)+duzep(imiona)+dtoc(dataur)", 'N', 59, T},
    {"str(wskaznik,3) + left(str(nrdorv,3),2)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)", 'N', 60, T},
    {"str(wskaznik,3) + left(str(nrdorv,3),2) +duzep(nazwisko)+duzep(imiona)+dtoc(dataur)", 'N', 60, T},
    {"str(wskaznik,3) + str(nrdorv,3)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)", 'N', 61, T},
    {"str(wskaznik,3) + str(nrdorv,3) +duzep(nazwisko)+duzep(imiona)+dtoc(dataur)", 'N', 61, T},
    {"dtos(dataum)+str(rok,4) + str(numer,6)", 'N', 18, T},
    {"dtos(datawyp)+str(rok,4) + str(numer,6)", 'N', 18, T},
    {"str(rok,4) + str(numer,6)", 'N', 10, T},
    {"str(osoba,6) + dtos(datawyp)", 'N', 14, T},
    {"str(osoba,6) + dtos(datapocz)", 'N', 14, T},
    {"Str(IdUmowy,6) + DToS(DataWyp)", 'N', 14, T},
    {"Str(Osoba,6) + DToS(DataWyp)", 'N', 14, T},
    {"DToS(DataWyp)", 'N', 8, T},
    {"dtos(data)", 'N', 8, T},
    {"DToS(DataOd)", 'N', 8, T},
    {"dtos(od)", 'N', 8, T},
    {"str(osoba,6) + dtos(od)", 'N', 14, T},
    {"rodzaj + str(osoba,6) + dtos(od)", 'N', 17, T},
    {"rodzaj + str(osoba,6) + dtos(od) + miesiac", 'N', 21, T},
    {"miesiac + str(osoba,6) + dtos(od)", 'N', 18, T},
    {"(str(osoba,6) + dtos(dataur))", 'N', 14, T},
    {"(Rok + Str(Osoba,6))", 'C', 10, T},
    {"Rok+Str(Osoba,6)", 'C', 10, T},
    {"Rok + Str(Osoba,6)", 'C', 10, T},
    {"Rok + str(osoba,6)", 'C', 10, T},
    {"miesiac + str(numer,3)", 'N', 7, T},
    {"miesiac + str(wskaznik,3)", 'N', 7, T},
    {"DToS(DataWyp) + str(wskaznik,3)", 'N', 11, T},
    {"DToS(DataWyp) + Str(Wskaznik,3)", 'N', 11, T},
    {"miesiac + str(osoba,6)", 'N', 10, T},
    {"Miesiac + str(osoba,6)", 'N', 10, T},
    {"str(osoba,6)", 'N', 6, T},
    {"Str(Osoba,6)+Kod+DToS(Od)", 'N', 21, T},
    {"Str(Osoba,6)+Rok", 'C', 10, T},
    {"Str(Osoba,6)+DToS(Od)", 'N', 14, T},
    {"Str(Osoba,6)+Okres", 'N', 13, T},
    {"Okres+Str(Osoba,6)", 'N', 13, T},
    {"rodzaj + str(osoba,6)", 'N', 9, T},
};

// The size is the sum of the parts. For example, "str(grupa,6) + duzep(nazwa)" is 6 + 30 = 36,
// "left(str(nrdorv,3),1)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)" is 1 + 25 + 20 + 10 = 56, and
// "dtos(dataum)+str(rok,4) + str(numer,6)" is 8 + 4 + 6 = 18. Only a bare numeric field such as
// "nr" gives a Number key; a bare text field, a function or any sum gives Text.
TEST_F(KeyExprTest, EveryKeyTextOfThePayrollTablesCompiles) {
  RecordLayout numericRok(payrollFields('N'));
  RecordLayout textRok(payrollFields('C'));
  for (const KeyCase& c : kKeys) {
    SCOPED_TRACE(c.text);
    // Sums like "Rok + Str(Osoba,6)" join text parts only, so they compile just over the layout
    // where ROK is a text field.
    const RecordLayout& layout = c.rok == 'C' ? textRok : numericRok;
    KeyExpression e = KeyExpression::compile(c.text, layout);
    EXPECT_EQ(e.text(), c.text);
    EXPECT_EQ(e.keySize(), c.size);
    EXPECT_EQ(e.type(), c.type);
    // On a blank record the value has exactly the key size.
    std::string blank(layout.recordLength(), ' ');
    EXPECT_EQ(e.evaluate(blank.data()).size(), c.size);
  }
}

// A record of `layout` with the given field texts, blank elsewhere.
std::string record(const RecordLayout& layout,
                   std::initializer_list<std::pair<const char*, std::string>> values) {
  // Each given text is copied at its field's offset and cut to the field length but not padded.
  // Shorter text keeps the blanks already there, so "kowal" in the 8-byte NAZWISKO reads "kowal
  // ".
  std::string r(layout.recordLength(), ' ');
  for (const auto& [name, text] : values) {
    const Field& f = layout.fields()[layout.find(name)];
    std::memcpy(r.data() + f.offset, text.data(), std::min<size_t>(text.size(), f.length));
  }
  return r;
}

TEST_F(KeyExprTest, KeysOfARecord) {
  RecordLayout layout({{"NAZWISKO", 'C', 8, 0},
                       {"IMIONA", 'C', 6, 0},
                       {"DATAUR", 'D', 8, 0},
                       {"NRDORV", 'N', 3, 0},
                       {"KWOTA", 'N', 7, 2},
                       {"KOD", 'C', 4, 0},
                       {"AKT", 'L', 1, 0},
                       {"X", 'C', 3, 0}});
  // Numbers are stored right-aligned (" 12", "  -2.50") and dates as eight digits, year first.
  std::string full = record(layout, {{"NAZWISKO", "kowal"},
                                     {"IMIONA", "jan"},
                                     {"DATAUR", "19750304"},
                                     {"NRDORV", " 12"},
                                     {"KWOTA", "  -2.50"},
                                     {"KOD", "a#b#"},
                                     {"AKT", "y"},
                                     {"X", "\xA5z1"}});
  // A record of blanks only, to show what empty fields of each type turn into.
  std::string blank(layout.recordLength(), ' ');
  // Some of the expected keys, traced. dtoc turns "19750304" into "04.03.1975", and a blank date
  // into "  .  .    ". For "left(str(nrdorv,3),2)", " 12" gives " 1". str(kwota) with no width
  // gives 10 bytes, and -2.50 rounds to -3. str(kwota,1) cannot fit, so it gives "*". For
  // "str(nrdorv + 5, 4)", 12 + 5 gives "  17". Blanks and letter case inside the text do not
  // matter.
  const struct {
    const char* text;
    const std::string& rec;
    std::string key;
  } cases[] = {
      {"duzep(nazwisko)+duzep(imiona)+dtoc(dataur)", full, "KOWAL   JAN   04.03.1975"},
      {"duzep(nazwisko)+duzep(imiona)+dtoc(dataur)", blank, std::string(14, ' ') + "  .  .    "},
      {"left(str(nrdorv,3),2)+dtos(dataur)", full, " 119750304"},
      {"str(nrdorv,3)+dtos(dataur)", blank, "  0        "},
      {"str(kwota)", full, "        -3"},  // rounded, halves away from zero
      {"str(kwota,1)", full, "*"},
      {"str(nrdorv + 5, 4)", full, "  17"},
      {"outkodp(kod)", full, "axbx"},
      {"upper(x)", full, "\xA5Z1"},  // only a-z change
      {"( left ( NAZWISKO , 3 ) + ( kod ) )", full, "kowa#b#"},
      {"nrdorv", full, "012"},
      {"nrdorv", blank, "000"},
      {"kwota", full, ",,,*.',"},
      {"kwota", blank, "0000.00"},
      {"dataur", full, "19750304"},
      {"akt", full, "T"},
      {"akt", blank, "F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    KeyExpression e = KeyExpression::compile(c.text, layout);
    EXPECT_EQ(e.evaluate(c.rec.data()), c.key);
    // The buffer starts as '?', so a match shows the buffer form fills all keySize bytes.
    std::string out(e.keySize(), '?');
    e.evaluate(c.rec.data(), out.data());
    EXPECT_EQ(out, c.key);
  }
}

// Many records at once give the same bytes as one record at a time, for
// every key text of the payroll tables and records of every kind of field
// content (blanks, dates, the all-zero date, digits, letters, bytes above
// 0x7F).
TEST_F(KeyExprTest, ManyRecordsAtOnceGiveTheSameKeys) {
  // A fixed-seed linear congruential generator, so every run builds the same records. below(n)
  // takes the high bits of the state modulo n.
  uint64_t seed = 12345;
  auto below = [&](uint32_t n) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(seed >> 33) % n;
  };
  for (char rok : {'N', 'C'}) {
    RecordLayout layout(payrollFields(rok));
    // The three extra bytes per record make the many-record evaluate step by `length`, not by the
    // layout's record length.
    const size_t length = layout.recordLength() + 3;  // records may be longer than their fields
    const size_t count = 64;
    std::string records(count * length, ' ');
    for (size_t r = 0; r < count; ++r) {
      char* rec = records.data() + r * length;
      for (const Field& f : layout.fields()) {
        char* b = rec + f.offset;
        // Each field gets one of six contents at random. Case 1 copies "19990231", cut to fields
        // shorter than eight bytes.
        switch (below(6)) {
          case 0: break;  // blanks
          case 1: std::memcpy(b, "19990231", std::min<size_t>(8, f.length)); break;
          case 2: std::memset(b, '0', f.length); break;
          case 3:
            for (size_t i = 0; i < f.length; ++i) b[i] = static_cast<char>('0' + below(10));
            break;
          case 4:
            for (size_t i = 0; i < f.length; ++i) b[i] = static_cast<char>("aZ#x -.7"[below(8)]);
            break;
          default:
            // Any byte value 0 to 255, including those above 0x7F.
            for (size_t i = 0; i < f.length; ++i) b[i] = static_cast<char>(below(256));
            break;
        }
      }
    }
    for (const KeyCase& c : kKeys) {
      if (c.rok != rok) continue;
      SCOPED_TRACE(c.text);
      KeyExpression e = KeyExpression::compile(c.text, layout);
      // The keys are written back to back, keySize bytes apart.
      std::string many(count * e.keySize(), '?');
      e.evaluate(records.data(), length, count, many.data());
      for (size_t r = 0; r < count; ++r)
        ASSERT_EQ(many.substr(r * e.keySize(), e.keySize()), e.evaluate(records.data() + r * length)) << "record " << r;
    }
  }
}

// A key function is asked again for each evaluation of many records, so it
// sees the run-time state of that moment (outkodp reads its code page).
TEST_F(KeyExprTest, ManyRecordsAtOnceSeeTheFunctionsStateOfTheMoment) {
  // Static, so the lambda can read it without capturing anything.
  static char replacement = 'x';
  // Replaces the fixture's outkodp for this test only; TearDown removes it.
  setKeyFunction("outkodp", [](std::string_view in, char* out) {
    for (size_t i = 0; i < in.size(); ++i) out[i] = in[i] == '#' ? replacement : in[i];
  });
  RecordLayout layout({{"KOD", 'C', 4, 0}});
  KeyExpression e = KeyExpression::compile("upper(outkodp(kod))", layout);
  // Two records of five bytes each. The expected keys show KOD is the last four bytes of each
  // record: "a#b#" and "#c#d".
  const std::string records = " a#b# #c#d";
  std::string out(8, '?');
  // The '#' marks become `replacement` and are then upper-cased: "a#b#" gives "axbx" and then
  // "AXBX".
  e.evaluate(records.data(), 5, 2, out.data());
  EXPECT_EQ(out, "AXBXXCXD");
  // The expression is not compiled again, so the 'y' can only come from the function being called
  // at evaluation time.
  replacement = 'y';
  e.evaluate(records.data(), 5, 2, out.data());
  EXPECT_EQ(out, "AYBYYCYD");
}

// A bare number field keeps its own width and decimals as the key's, here 9 and 2.
TEST_F(KeyExprTest, NumberKeyKeepsTheFieldsWidthAndDecimals) {
  RecordLayout layout({{"KWOTA", 'N', 9, 2}});
  KeyExpression e = KeyExpression::compile("Kwota", layout);
  EXPECT_EQ(e.type(), KeyType::Number);
  EXPECT_EQ(e.keySize(), 9);
  EXPECT_EQ(e.decimals(), 2);
}

// Fields A and B give 200 + 100 = 300 bytes. The key keeps the first 256: all of A and 56 bytes of
// B.
TEST_F(KeyExprTest, LongTextKeysAreCutTo256) {
  RecordLayout layout({{"A", 'C', 200, 0}, {"B", 'C', 100, 0}});
  KeyExpression e = KeyExpression::compile("a+b", layout);
  EXPECT_EQ(e.keySize(), 256);
  std::string rec(layout.recordLength(), 'x');
  // The first byte lies before the fields, so blanking it leaves the key all 'x'.
  rec[0] = ' ';
  EXPECT_EQ(e.evaluate(rec.data()), std::string(256, 'x'));
}

// The bad texts cover an empty text, an unknown field or function, text added to a number, a
// number added to a date, and wrong argument types or counts. They also cover unbalanced
// parentheses, two terms with no operator, a memo field, a trailing '+', a '$' and a left length
// of 0.
TEST_F(KeyExprTest, FailuresNameTheKeyText) {
  RecordLayout layout({{"NAZWA", 'C', 10, 0}, {"NR", 'N', 4, 0}, {"DATA", 'D', 8, 0}, {"OPIS", 'M', 10, 0}});
  const char* bad[] = {
      "",                  "nazwisko",          "foo(nazwa)",     "nazwa + nr",   "nr + data",
      "str(nazwa)",        "str(nr, nr)",       "left(nazwa)",    "upper(nr)",    "dtos(nazwa)",
      "dtoc(nr)",          "duzep(nazwa",       "duzep(nazwa))",  "nazwa nr",     "opis",
      "duzep(nazwa, nr)",  "str(nr,4,2)",       "nazwa +",        "$nazwa",       "left(nazwa,0)",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    try {
      // The third argument is the index file name the failure must carry.
      KeyExpression::compile(text, layout, "x.ntx");
      ADD_FAILURE() << "compiled";
    } catch (const FailureError& e) {
      EXPECT_EQ(e.failure().kind, FailureKind::Expression);
      EXPECT_NE(e.failure().what.find(std::string("\"") + text + "\""), std::string::npos) << e.failure().what;
      EXPECT_EQ(e.failure().file, "x.ntx");
    }
  }
}

TEST_F(KeyExprTest, AMissingTextCodeFunctionIsAClearFailure) {
  // Removes duzep so that compile, not evaluate, must reject the key text. The message must name
  // both the text and the function in lower case.
  setKeyFunction("duzep", nullptr);
  RecordLayout layout({{"NAZWA", 'C', 10, 0}});
  try {
    KeyExpression::compile("DuzeP(Nazwa)", layout);
    ADD_FAILURE() << "compiled";
  } catch (const FailureError& e) {
    EXPECT_EQ(e.failure().kind, FailureKind::Expression);
    EXPECT_NE(e.failure().what.find("DuzeP(Nazwa)"), std::string::npos);
    EXPECT_NE(e.failure().what.find("duzep"), std::string::npos);
  }
}

}  // namespace
}  // namespace platform::table
