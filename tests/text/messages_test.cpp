// The message tables: slot counts, empty slots, and exact bytes of texts that
// are easy to get wrong (trailing and inner blanks, quotes, line breaks, the
// one byte above 127, odd spellings kept as stored).

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "text/form_texts.h"
#include "text/tekstyp.h"
#include "text/teksty.h"
#include "text/text_table.h"

namespace text {
namespace {

using Builder = std::function<TextTable()>;

// Pairs a table's name with the call that builds it. build() looks tables up by that name.
// SCOPED_TRACE and the 7-bit test print it.
struct Named {
  const char* name;
  Builder build;
};

// Every table, built the way its callers get it.
const std::vector<Named>& allTables() {
  // Function-local static, so it is built once, on the first call. The TEKSTY and TEKSTYP entries
  // first run dektekst() or tekstyp() to fill the shared table, then return a copy of it, because
  // the lambda's deduced return type is TextTable. Every other entry is a builder function that
  // returns a table of its own.
  static const std::vector<Named> tables = {
      {"TEKSTY", [] { dektekst(); return TEKSTY(); }},
      {"TEKSTYP", [] { tekstyp(); return TEKSTYP(); }},
      {"TEKSTYLP", tekstylp}, {"TPIT", tpit},     {"TZUS", tzus},
      {"TKW", tkw},           {"TDOK", tdok},     {"TDODAT", tdodat},
      {"TIMP", timp},         {"TWYR", twyr},     {"TZEST", tzest},
      {"TZWOL", tzwol},       {"TRP7", trp7},
  };
  return tables;
}

// Linear search that returns the first table whose name matches. A misspelt name in a case throws
// invalid_argument, so the test fails instead of comparing against the wrong table.
TextTable build(const std::string& name) {
  for (const Named& t : allTables()) {
    if (name == t.name) return t.build();
  }
  throw std::invalid_argument("no table " + name);
}

// Slots are numbered from 1 and start unfilled. Assigning an empty string fills a slot: has()
// turns true, and at() gives an optional holding "" rather than nullopt. text() hides this
// difference and gives "" for both.
TEST(TextTable, EmptySlotIsDistinctFromEmptyText) {
  TextTable t(3);
  EXPECT_EQ(t.size(), 3u);
  EXPECT_FALSE(t.has(1));
  t[2] = std::string();
  EXPECT_TRUE(t.has(2));
  EXPECT_EQ(t.at(2), std::optional<std::string>(""));
  EXPECT_EQ(t.at(1), std::nullopt);
  EXPECT_NE(t.at(1), t.at(2));
  EXPECT_EQ(t.text(1), "");  // convenience read of an empty slot
}

// The valid slots are 1 to size(). Both 0 and size()+1 throw out_of_range, from at(), from text(),
// and from TextTable::from when a row names such a slot.
TEST(TextTable, SlotsOutsideTheTableThrow) {
  TextTable t(2);
  EXPECT_THROW(t.at(0), std::out_of_range);
  EXPECT_THROW(t.at(3), std::out_of_range);
  EXPECT_THROW(t.text(3), std::out_of_range);
  const TextRow stray[] = {{3, "x"}};
  EXPECT_THROW(TextTable::from(2, stray), std::out_of_range);
  const TextRow none[] = {{0, "x"}};
  EXPECT_THROW(TextTable::from(2, none), std::out_of_range);
}

// Slot counts and the slots that hold nothing, for every table.
struct Shape {
  const char* table;
  std::size_t slots;
  // The slots where has() is false. Every slot not listed here must hold a non-empty text.
  std::set<std::size_t> empty;
};

// Both ends are included: range(361, 369) gives nine slots, and a > b gives an empty set.
std::set<std::size_t> range(std::size_t a, std::size_t b) {
  std::set<std::size_t> s;
  for (std::size_t i = a; i <= b; ++i) s.insert(i);
  return s;
}

// Union of the two sets. The first one is taken by value so that the merged copy can be returned.
std::set<std::size_t> join(std::set<std::size_t> a,
                           const std::set<std::size_t>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

TEST(MessageTables, SlotCountsAndEmptySlots) {
  // TEKSTYP worked through: 5 single slots, plus 9 from 361-369, plus 4 from 677-680, make 18
  // unfilled slots. That leaves 662 filled slots, the count PayrollTextsAreAllDifferent expects.
  const Shape shapes[] = {
      {"TEKSTY", 125, {119}},
      {"TEKSTYP", 680,
       join(join({89, 438, 469, 474, 475}, range(361, 369)), range(677, 680))},
      {"TEKSTYLP", 14, {3}},
      {"TPIT", 140, join({3, 48}, range(138, 140))},
      {"TZUS", 48, {45, 46}},
      {"TKW", 44, {}},
      {"TDOK", 216, {}},
      {"TDODAT", 19, {}},
      {"TIMP", 5, {}},
      {"TWYR", 12, {}},
      {"TZEST", 23, {}},
      {"TZWOL", 70, {28, 69, 70}},
      {"TRP7", 40, range(37, 40)},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.table);
    const TextTable t = build(s.table);
    // An ASSERT ends the whole test here, so the tables after a wrong count go unchecked. The slot
    // loop below relies on size() being right.
    ASSERT_EQ(t.size(), s.slots);
    std::set<std::size_t> empty;
    // A filled slot holding "" is reported as a failure and is not counted as empty. So the
    // expected sets list unfilled slots only.
    for (std::size_t i = 1; i <= t.size(); ++i) {
      if (!t.has(i)) {
        empty.insert(i);
      } else {
        EXPECT_FALSE(t.at(i)->empty()) << "slot " << i;
      }
    }
    EXPECT_EQ(empty, s.empty);
  }
  // The slot counts published next to the tables must agree with the sizes actually built.
  EXPECT_EQ(kTekstySlots, 125u);
  EXPECT_EQ(kTekstypSlots, 680u);
}

// Exact texts, byte for byte.
struct Case {
  const char* table;
  std::size_t slot;
  std::optional<std::string> text;
};

TEST(MessageTables, ExactTexts) {
  // A nullopt text means the slot must be unfilled. Because optionals are compared, an empty
  // string would not match it.
  const Case cases[] = {
      // Interface texts, including every slot the program reads.
      {"TEKSTY", 1, "Brak pomocy dla tej opcji"},
      {"TEKSTY", 2, "Powt~orz"},
      {"TEKSTY", 3, "Wyj~scie"},
      {"TEKSTY", 4, "Brak dost~epu do zbioru"},
      {"TEKSTY", 5, "Czy na pewno chcesz to skasowa~c? "},
      {"TEKSTY", 6, "Funkcja wymaga wy~l~acznego dost~epu do zbioru"},
      {"TEKSTY", 10, "Pomoc"},
      {"TEKSTY", 14, "Przegl."},
      {"TEKSTY", 17, "Wyb~or"},
      {"TEKSTY", 31, "G~orny margines"},
      {"TEKSTY", 38, "G~orny margines"},
      {"TEKSTY", 45, "T"},
      {"TEKSTY", 46, "N"},
      {"TEKSTY", 52, "Zmiany"},
      {"TEKSTY", 71, "Wskazanie"},
      {"TEKSTY", 73, "Prosz~e czeka~c..."},
      {"TEKSTY", 76,
       "B~l~ad w zbiorach.;Wykonaj Porz~adki;i spr~obuj powt~orzy~c t~e "
       "operacj~e"},
      {"TEKSTY", 77, "Zbiory uszkodzone"},
      {"TEKSTY", 85, "Brak pomocy dla programu"},
      {"TEKSTY", 106, "Po zako~czeniu tej operacji wykonaj Porz~adki"},
      {"TEKSTY", 115, "Nast~epny"},
      {"TEKSTY", 118, "Brak papieru"},
      {"TEKSTY", 119, std::nullopt},
      {"TEKSTY", 120, "Zbiory transmisyjne umie~sci~c w katalogu"},
      {"TEKSTY", 125, "WstWgStan"},
      // Payroll texts.
      {"TEKSTYP", 1, "Nazwa kom~orki"},
      {"TEKSTYP", 29,
       "Sprawdzenie poprawno~sci kwot \"narastaj~aco\" za poprzednie "
       "miesi~ace"},
      {"TEKSTYP", 72,
       "Po dokonaniu zmian kwoty \"narastaj~aco\" w nast~epnych;miesi~acach "
       "mog~a by~c nieprawid~lowe"},
      {"TEKSTYP", 88,
       "Adres, NIP, konta itp., dane dotycz~ace Urz~edu Skarbowego i ZUS"},
      {"TEKSTYP", 89, std::nullopt},
      {"TEKSTYP", 90, "Dane organizacyjne"},
      {"TEKSTYP", 129,
       "Zbiory zosta~ly uszkodzone;Wyjd~x z programu DORVA;i odtw~orz bazy "
       "danych z kopii bezpiecze~nstwa"},
      {"TEKSTYP", 130, "Porz~adki przerwane"},
      {"TEKSTYP", 193, "Sta~z pracy    lat na dzien"},
      {"TEKSTYP", 283, "St.I         z~l  G.I        W.I"},
      {"TEKSTYP", 352,
       "Osoba o takim numerze akt istnieje w bazie danych. Zatrudni~c?"},
      {"TEKSTYP", 361, std::nullopt},
      {"TEKSTYP", 369, std::nullopt},
      {"TEKSTYP", 416,
       "Sk~ladniki p~lacowe prac. miesi~ecznie p~latnych zaprogramowane dla "
       "bie~z~. mies."},
      {"TEKSTYP", 436, "Nie mog~e za~lo~zy~c katalogu"},
      {"TEKSTYP", 637,
       "Czy od podstawy podatku zrycza~ltowanego od zleconych odlicza~c "
       "sk~ladki"},
      {"TEKSTYP", 638, "na ubezpieczenie spo~leczne"},
      {"TEKSTYP", 656,
       "Lista zasi~kowa os~ob, kt~ore nie s~a zatrudnione na umow~e o "
       "prac~e"},
      {"TEKSTYP", 670, "Procentowy koszt uzyskania przychodu wynosi   %"},
      {"TEKSTYP", 671, "a)    % p~lacy zasadniczej   b) sk~ladnik nr  "},
      {"TEKSTYP", 676, "Ulga z tytulu wychowywania dzieci"},
      {"TEKSTYP", 680, std::nullopt},
      // Form texts.
      {"TEKSTYLP", 1, "Wydruk podstawowej listy p~lac"},
      {"TEKSTYLP", 3, std::nullopt},
      {"TEKSTYLP", 14, "za miesi~ac"},
      {"TPIT", 10,
       "Rodzaj P~latnika:     P~latnik nie b~ed~acy osob~a fizyczn~a      "
       "Osoba fizyczna"},
      {"TPIT", 50,
       "Do kasy Urz~edu      Przekazem pocztowym      Z konta bankowego"},
      {"TPIT", 123,
       "Kwota pobranych zaliczek na podatek dochodowy od przychod~ow "},
      {"TPIT", 137, "Kwoty z obrotu kapita~lowego przek. za granice"},
      {"TPIT", 140, std::nullopt},
      {"TZUS", 27, "Kwota wynagrodzenia"},
      {"TZUS", 43, "Kwota wynagrodzenia"},
      {"TZUS", 45, std::nullopt},
      {"TZUS", 48, "Data wype~lnienia"},
      {"TKW", 30, "Od przychodu nie odje~to sk~ladek na ubezpieczenie spo~leczne"},
      {"TKW", 31,
       "Ta funkcja dzia~la prawid~lowo tylko wtedy,;gdy do programu "
       "wprowadzone s~a wszystkie listy p~lac;od pocz~atku roku"},
      {"TKW", 44, "Zas.mac.od zleconych"},
      {"TDOK", 1, "Dnia"},
      {"TDOK", 26,
       "do pracodawcy z wnioskiem o sprostowanie tego ~swiadectwa. W razie "
       "nieuwzgl~ed-"},
      {"TDOK", 146, "~Srednia z    miesi~ecy"},
      {"TDOK", 216, "nieprawdy lub zatajenie prawdy."},
      {"TDODAT", 1, "Miesi~eczna"},
      {"TDODAT", 19, "Nie nalicza~c"},
      {"TIMP", 1, "Czy zatrudniony na umow~e o prac~e?"},
      {"TIMP", 5, "Nie uda~lo si~e wykona~c importu"},
      {"TWYR", 1, "Wyroby"},
      {"TWYR", 12, "Nie ma akordu w tym miesi~acu"},
      {"TZEST", 1, "Warunki"},
      {"TZEST", 23, "Og~o~lem"},
      {"TZWOL", 28, std::nullopt},
      {"TZWOL", 31, "pracy, w drodze do pracy, w drodze z pracy: "},
      // The section sign is byte 0xF5, directly followed by the digit 1.
      {"TZWOL", 63,
       "Spe~lnia art.92 \xF5"
       "1 pkt 2 KP np.: wypadek     inne (ci~a~za) "},
      {"TZWOL", 64, "Stawka wynagrodzenia chorobowego "},
      {"TZWOL", 68, "Ju~z jest taka nieobecno~s~c"},
      {"TRP7", 1, "PRACODAWCA - P~LATNIK SK~LADEK"},
      {"TRP7", 26,
       "w deklaracji rozliczeniowej               pod numerem konta (NKP)"},
      {"TRP7", 29,
       "Wystawienie za~swiadczenie niezgodnego z prawd~a poci~aga za sob~a "},
      {"TRP7", 36, "wydruk za~swiadczenia"},
      {"TRP7", 37, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " slot " + std::to_string(c.slot));
    // Each case builds its table anew, so the TEKSTY and TEKSTYP cases rerun dektekst() or
    // tekstyp() every time.
    EXPECT_EQ(build(c.table).at(c.slot), c.text);
  }
}

// The names routines use for TEKSTY slots, against the texts they stand for.
TEST(MessageTables, NamedTekstySlotsHoldTheirTexts) {
  // This local struct hides the file-level Named inside this test only.
  struct Named {
    int slot;
    const char* text;
  } named[] = {
      {text::kTekstyNoHelpForTopic, "Brak pomocy dla tej opcji"},
      {text::kTekstyRetry, "Powt~orz"},
      {text::kTekstyExit, "Wyj~scie"},
      {text::kTekstyNoAccess, "Brak dost~epu do zbioru"},
      {text::kTekstyNeedsExclusive, "Funkcja wymaga wy~l~acznego dost~epu do zbioru"},
      {text::kTekstyHelp, "Pomoc"},
      {text::kTekstyBrowse, "Przegl."},
      {text::kTekstyChoice, "Wyb~or"},
      {text::kTekstyChanges, "Zmiany"},
      {text::kTekstyPoint, "Wskazanie"},
      {text::kTekstyPleaseWait, "Prosz~e czeka~c..."},
      {text::kTekstyErrorInFiles, "B~l~ad w zbiorach.;Wykonaj Porz~adki;i spr~obuj powt~orzy~c t~e operacj~e"},
      {text::kTekstyFilesDamaged, "Zbiory uszkodzone"},
      {text::kTekstyNoHelpTable, "Brak pomocy dla programu"},
      {text::kTekstyNext, "Nast~epny"},
  };
  // Read through text(), which gives "" for an unfilled slot. A named slot left unfilled therefore
  // fails against its non-empty expected text.
  for (const Named& n : named) EXPECT_EQ(text::TEKSTY().text(n.slot), n.text) << n.slot;
}

// Texts are 7-bit, with the section sign of one form text the only exception;
// no text carries a stray character of the source it was copied from.
TEST(MessageTables, OnlySevenBitBytesButTheSectionSign) {
  for (const Named& n : allTables()) {
    SCOPED_TRACE(n.name);
    const TextTable t = n.build();
    for (std::size_t i = 1; i <= t.size(); ++i) {
      if (!t.has(i)) continue;
      // The allowed bytes are 0x20 to 0x7E. Control bytes, 0x7F and every byte above it fail. The
      // one exception is 0xF5 at TZWOL slot 63.
      for (unsigned char c : *t.at(i)) {
        const bool sectionSign =
            std::string(n.name) == "TZWOL" && i == 63 && c == 0xF5;
        EXPECT_TRUE((c >= 0x20 && c < 0x7F) || sectionSign)
            << "slot " << i << " byte " << int(c);
      }
    }
  }
}

TEST(MessageTables, PayrollTextsAreAllDifferent) {
  const TextTable& t = TEKSTYP();
  std::set<std::string> seen;
  for (std::size_t i = 1; i <= t.size(); ++i) {
    if (t.has(i)) {
      // insert() reports false for a text already seen, which names the slot that repeats an
      // earlier one.
      EXPECT_TRUE(seen.insert(*t.at(i)).second) << "slot " << i;
    }
  }
  // 662 is 680 slots minus the 18 unfilled ones listed in SlotCountsAndEmptySlots. So every filled
  // payroll text is distinct.
  EXPECT_EQ(seen.size(), 662u);
}

// Rebuilding must refill the same object in place. The address stays the same and the contents
// stay equal, so a reference taken before dektekst() or tekstyp() runs again stays valid.
TEST(MessageTables, GlobalRebuildKeepsContentsAndReferences) {
  dektekst();
  const TextTable& teksty = TEKSTY();
  // Copied so that the contents can be compared after the rebuild.
  const TextTable before = teksty;
  dektekst();
  EXPECT_EQ(&TEKSTY(), &teksty);
  EXPECT_EQ(teksty, before);
  EXPECT_EQ(teksty.text(76), before.text(76));

  const TextTable& payroll = TEKSTYP();
  const TextTable payrollBefore = payroll;
  tekstyp();
  EXPECT_EQ(&TEKSTYP(), &payroll);
  EXPECT_EQ(payroll, payrollBefore);
}

// The form builders must share no state. Changing one built copy must leave a fresh build equal to
// another untouched one.
TEST(MessageTables, EachFormCallReturnsItsOwnTable) {
  for (const Named& n : allTables()) {
    const std::string name = n.name;
    // The two global tables are checked under rebuild in GlobalRebuildKeepsContentsAndReferences
    // instead.
    if (name == "TEKSTY" || name == "TEKSTYP") continue;
    SCOPED_TRACE(name);
    TextTable first = n.build();
    const TextTable second = n.build();
    EXPECT_EQ(first, second);
    first[1] = "changed";
    // Empties the last slot, so the copy now differs in both a text and a filled-or-empty state.
    first[first.size()].reset();
    EXPECT_NE(first, second);
    EXPECT_EQ(n.build(), second);
  }
}

}  // namespace
}  // namespace text
