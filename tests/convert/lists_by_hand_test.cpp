// A few tables of a converted sample office checked against their
// conversion lists and index files written out here by hand.
//
// The sample checker takes its expectations from the same rows the
// conversion runs on, so a wrong row (a coded field listed as plain, a
// field left out, a key text spelt otherwise) passes it unnoticed. These
// rows are copied from the lists the payroll program expects, not from the
// code: each listed field of each live record must hold the converted text
// of the field's unconverted bytes, every other byte must be unchanged, and
// each index file must hold its key text exactly, letter case included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "convert/maz2lat.h"
#include "platform/table/dbf.h"
#include "platform/table/ntx_check.h"
#include "tests/convert/reference_office.h"
#include "text/textcode.h"
#include "tools/sample/office.h"

namespace convert::testing {
namespace {

namespace table = platform::table;

constexpr bool c = true;   // coded field (stored in the text code)
constexpr bool p = false;  // plain field

struct HandField {
  const char* name;
  bool coded;
};

struct HandIndex {
  const char* file;  // program name without ".ntx"
  const char* key;
};

struct HandTable {
  const char* name;  // program name without ".dbf"
  std::vector<HandField> fields;
  std::vector<HandIndex> indexes;
};

// One row per table: an office-wide table with many fields of both kinds,
// one with plain memo-free text, one mixing both kinds, a firm table with a
// coded memo field, a firm table mixing both kinds, and a monthly table with
// five index files.
const HandTable kHandTables[] = {
    {"bazza",
     {{"Nazwa", c},    {"Bank", c},      {"Dzieln", c},   {"Wojew", c},    {"Ulic", c},       {"Poczta", c},
      {"MieZam", c},   {"Nazwisko", c},  {"Imie1", c},    {"Imie2", c},    {"Ojciec", c},     {"Matka", c},
      {"wWojew", c},   {"wDzieln", c},   {"wUlic", c},    {"wPoczta", c},  {"orej", c},       {"Rejestr", c},
      {"Skrot", p},    {"NazOdp", p},    {"ImieOdp", p},  {"DzielnKod", c}, {"wDzielnKod", c}, {"PatyDrWin", c}},
     {{"bazza", "nr"}, {"nazzak", "upper(nazwa)"}}},
    {"BazWojew", {{"Wojew", p}}, {{"BazWojew", "Upper(Wojew)"}}},
    {"dokum", {{"Nazwa", c}, {"Miejsc", c}, {"Linia", p}, {"Tresc", p}}, {{"dokum", "duzep(nazwa)"}}},
    {"dorv1\\ParKonZl", {{"Tytul", c}, {"Paragrafy", c}}, {{"dorv1\\ParKonZl", "duzep(Tytul)"}}},
    {"dorv1\\pit4", {{"Pole70_1", c}, {"Pole70_2", c}, {"Pole72", p}, {"Pole73", p}}, {{"dorv1\\pit4", "miesiac"}}},
    {"dorv1\\lum0701",
     {{"Nazwisko", c}, {"Imiona", c}, {"Imie2", c}},
     {{"dorv1\\lum0701", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"dorv1\\pu10701", "left(str(nrdorv,3),1)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"dorv1\\pu20701", "left(str(nrdorv,3),2)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"dorv1\\pu30701", "str(nrdorv,3)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"dorv1\\wum0701", "wskaznik"}}},
};

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

const HandField* listed(const HandTable& t, std::string_view field) {
  for (const HandField& f : t.fields)
    if (sameName(f.name, field)) return &f;
  return nullptr;
}

// What the conversion must make of a field's unconverted text: trimmed,
// Mazovia letters turned into code page 852 ones (a coded field decoded from
// and encoded into the text code around that), and a character field padded
// to its width.
std::string convertedText(std::string_view before, bool coded, const table::Field& field) {
  std::string plain = coded ? text::outkodh(before, 1) : std::string(before);
  std::string after = maz2lat(plain);
  if (coded) after = text::inkodh(after, 2);
  if (field.type == 'C') after.resize(field.length, ' ');
  return after;
}

std::string fieldValue(const table::Table& t, int k) {
  return t.field(k).type == 'M' ? t.text(k) : std::string(t.raw(k));
}

class ListsByHandTest : public ReferenceOfficeTest {
 protected:
  ListsByHandTest() : ReferenceOfficeTest(1) {}
};

TEST_F(ListsByHandTest, ListedFieldsConvertedAndEveryOtherByteKept) {
  for (const HandTable& hand : kHandTables) {
    SCOPED_TRACE(hand.name);
    auto before = table::Table::open(sample::pathIn(source, plan.options, std::string(hand.name) + ".dbf"),
                                     table::OpenMode::ReadOnly);
    auto after = table::Table::open(sample::pathIn(reference, plan.options, std::string(hand.name) + ".dbf"),
                                    table::OpenMode::ReadOnly);
    ASSERT_EQ(after->fieldCount(), before->fieldCount());
    ASSERT_EQ(after->recordCount(), before->recordCount());
    ASSERT_GT(before->recordCount(), 1u);
    for (const HandField& f : hand.fields) EXPECT_GE(before->fieldIndex(f.name), 0) << f.name << " missing";

    int changed = 0, deleted = 0;
    for (uint32_t n = 1; n <= before->recordCount(); ++n) {
      before->goTo(n);
      after->goTo(n);
      ASSERT_EQ(after->deleted(), before->deleted()) << "record " << n;
      deleted += before->deleted();
      for (int k = 0; k < before->fieldCount(); ++k) {
        const table::Field& field = before->field(k);
        const HandField* f = listed(hand, field.name);
        const std::string old = fieldValue(*before, k);
        const std::string want = f && !before->deleted() ? convertedText(old, f->coded, field) : old;
        EXPECT_EQ(fieldValue(*after, k), want) << "record " << n << " field " << field.name;
        changed += want != old;
      }
    }
    // The office holds Polish letters in every listed field and a deleted
    // record in every table: both halves of the check are exercised.
    EXPECT_GT(changed, 0);
    EXPECT_GT(deleted, 0);
  }
}

TEST_F(ListsByHandTest, IndexFilesHoldTheirKeyTextsExactly) {
  for (const HandTable& hand : kHandTables) {
    SCOPED_TRACE(hand.name);
    auto t = table::Table::open(sample::pathIn(reference, plan.options, std::string(hand.name) + ".dbf"),
                                table::OpenMode::ReadOnly);
    int attached = 0;
    for (const HandIndex& x : hand.indexes) {
      const std::string file = sample::pathIn(reference, plan.options, std::string(x.file) + ".ntx");
      const table::NtxCheck check = table::checkNtx(file);
      EXPECT_EQ(check.problem, "") << x.file;
      EXPECT_EQ(check.items.size(), t->recordCount()) << x.file;
      t->attachIndex(file);  // joins the indexes attached before it
      EXPECT_EQ(t->indexKeyText(++attached), x.key) << x.file;
    }
  }
}

}  // namespace
}  // namespace convert::testing
