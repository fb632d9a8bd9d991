/*
 * Checks that the sample-office planner derives each table's fields from the converter's table
 * specs. keyFields reads a key text and infers, for each field it names, a type and whether the
 * field is coded, judging by the function the field is passed to. planOffice builds a field plan
 * for every office, firm and monthly table. checkTable turns each plan into a record layout,
 * checks it against the converter's list of text fields, and compiles every index key text against
 * that layout. Compiling needs the text key functions to be registered first, which the fixture's
 * SetUp does.
 */
#include "tools/sample/structure.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "convert/firm_tables.h"
#include "convert/monthly_tables.h"
#include "convert/office_tables.h"
#include "platform/table/key_expr.h"
#include "text/key_functions.h"
#include "tools/sample/plan.h"

namespace sample {
namespace {

namespace table = platform::table;

// Names come back lowercased whatever their case in the key text. Type 0 means the text leaves the
// type open, as with a bare field joined by "+".
TEST(KeyFields, TypesFollowTheUseInTheKeyText) {
  struct Case {
    const char* key;
    std::vector<KeyUse> want;
  };
  // For example, in "str(osoba,6) + dtos(od)" the str() call makes osoba 'N' and dtos() makes od
  // 'D'. Only duzep and outkodp mark a field as coded, while upper() gives 'C' without the coded
  // flag.
  const Case cases[] = {
      {"str(osoba,6) + dtos(od)", {{"osoba", 'N', false}, {"od", 'D', false}}},
      {"left(str(nrdorv,3),1)+duzep(nazwisko)+dtoc(dataur)",
       {{"nrdorv", 'N', false}, {"nazwisko", 'C', true}, {"dataur", 'D', false}}},
      {"Rok+Str(Osoba,6)", {{"rok", 0, false}, {"osoba", 'N', false}}},
      {"(str(osoba,6) + dtos(dataur))", {{"osoba", 'N', false}, {"dataur", 'D', false}}},
      {"outkodp(kod)", {{"kod", 'C', true}}},
      {"upper(nrakt)", {{"nrakt", 'C', false}}},
      {"rodzaj + str(osoba,6) + dtos(od)", {{"rodzaj", 0, false}, {"osoba", 'N', false}, {"od", 'D', false}}},
      {"DuzeP(Nazwisko)+DuzeP(Imiona)+Okres", {{"nazwisko", 'C', true}, {"imiona", 'C', true}, {"okres", 0, false}}},
  };
  // Fields must come back in the order the key text names them, because they are compared index by
  // index.
  for (const Case& c : cases) {
    auto got = keyFields(c.key);
    ASSERT_EQ(got.size(), c.want.size()) << c.key;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].name, c.want[i].name) << c.key;
      EXPECT_EQ(got[i].type, c.want[i].type) << c.key << " " << got[i].name;
      EXPECT_EQ(got[i].coded, c.want[i].coded) << c.key << " " << got[i].name;
    }
  }
}

// The text-code routines under the names the key texts call.
class DerivedStructures : public ::testing::Test {
 protected:
  // Registration must come before any compile at the index loop below, since the key texts call
  // duzep and outkodp by name.
  void SetUp() override {
    text::registerKeyFunctions();
  }
  // Clears the two names the key texts here call, so the registration does not carry over into
  // other tests.
  void TearDown() override {
    table::setKeyFunction("duzep", nullptr);
    table::setKeyFunction("outkodp", nullptr);
  }

  // Keeps the plan's field order, so an index from layout.find also indexes the fields vector in
  // checkTable.
  static table::RecordLayout layoutOf(const std::vector<FieldPlan>& fields) {
    std::vector<table::Field> f;
    for (const FieldPlan& p : fields) f.push_back(p.field);
    return table::RecordLayout(f);
  }

  // Every listed field is a text field marked as listed with its flag, and
  // every key text compiles against the structure.
  static void checkTable(std::string_view name, std::span<const convert::ConvField> list,
                         std::span<const convert::IndexSpec> indexes, const std::vector<FieldPlan>& fields) {
    table::RecordLayout layout = layoutOf(fields);
    for (const convert::ConvField& cf : list) {
      int i = layout.find(cf.name);
      ASSERT_GE(i, 0) << name << " lacks " << cf.name;
      EXPECT_TRUE(fields[i].field.type == 'C' || fields[i].field.type == 'M') << name << " " << cf.name;
      EXPECT_TRUE(fields[i].listed);
      EXPECT_EQ(fields[i].coded, cf.coded) << name << " " << cf.name;
    }
    for (const convert::IndexSpec& ix : indexes) {
      auto expr = table::KeyExpression::compile(ix.key, layout, ix.file);
      EXPECT_GT(expr.keySize(), 0) << name << " " << ix.key;
    }
    // Fields no list names: present, and never marked as listed.
    for (const char* extra : {"NOTATKA", "KWOTA", "DATAZM", "AKTYWNY"}) {
      // The port table is skipped because it holds only STACJA and PORT1 to PORT5, as the
      // PlanOffice test below expects.
      if (name == "port") continue;
      int i = layout.find(extra);
      ASSERT_GE(i, 0) << name << " lacks " << extra;
      EXPECT_FALSE(fields[i].listed);
    }
  }
};

// Office tables are planned under their plain names and firm tables under the "dorv1\\" prefix.
// Only firm tables are counted for memo fields.
TEST_F(DerivedStructures, EveryTableHoldsItsListAndCompilesEveryKeyText) {
  OfficePlan plan = planOffice({});
  int memoTables = 0;
  for (const convert::TableSpec& spec : convert::officeTables()) {
    const TablePlan* t = plan.find(spec.name);
    ASSERT_NE(t, nullptr) << spec.name;
    checkTable(spec.name, spec.fields, spec.indexes, t->fields);
  }
  for (const convert::TableSpec& spec : convert::firmTables()) {
    const TablePlan* t = plan.find("dorv1\\" + std::string(spec.name));
    ASSERT_NE(t, nullptr) << spec.name;
    checkTable(spec.name, spec.fields, spec.indexes, t->fields);
    bool memo = false;
    for (const FieldPlan& f : t->fields) memo = memo || f.field.type == 'M';
    memoTables += memo;
  }
  for (const convert::MonthlyFamily& fam : convert::monthlyFamilies()) {
    // A monthly family is planned as one table named from its prefix plus "0701" in dorv1, so a
    // prefix "akop" gives "dorv1\\akop0701".
    const TablePlan* t = plan.find("dorv1\\" + std::string(fam.prefix) + "0701");
    ASSERT_NE(t, nullptr) << fam.prefix;
    checkTable(fam.prefix, fam.fields, fam.indexes, t->fields);
  }
  EXPECT_EQ(memoTables, 7);  // the firm tables that keep a memo file
}

TEST_F(DerivedStructures, MemoFieldsAreWhereTheTablesKeepMemoTexts) {
  OfficePlan plan = planOffice({});
  // Returns '?' when the table has no field of that name.
  auto typeOf = [&](std::string_view table, std::string_view field) {
    const TablePlan* t = plan.find(table);
    for (const FieldPlan& f : t->fields)
      if (f.field.name == field) return f.field.type;
    return '?';
  };
  EXPECT_EQ(typeOf("dorv1\\wzswiad", "TRESC"), 'M');
  EXPECT_EQ(typeOf("dorv1\\ParKonZl", "PARAGRAFY"), 'M');  // a coded memo
  EXPECT_EQ(typeOf("dorv1\\Kontrole", "OPISREALIZ"), 'M');
  EXPECT_EQ(typeOf("dorv1\\Kontrole", "NOTATKAM"), 'M');   // a memo no list names
  EXPECT_EQ(typeOf("dorv1\\zlecone", "PARAGRAFY"), 'C');   // no memo file there
  EXPECT_EQ(typeOf("dokum", "TRESC"), 'C');
}

TEST(PlanOffice, PortKeepsTheStationFirstAndThePrinterEntriesAfterIt) {
  OfficePlan plan = planOffice({});
  const TablePlan* port = plan.find("port");
  ASSERT_NE(port, nullptr);
  ASSERT_EQ(port->fields.size(), 6u);
  EXPECT_EQ(port->fields[0].field.name, "STACJA");
  EXPECT_EQ(port->fields[0].field.type, 'N');
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(port->fields[k].field.name, "PORT" + std::to_string(k));
}

TEST(PlanOffice, KeyFieldsOfTheSameNameMayDifferBetweenTables) {
  OfficePlan plan = planOffice({});
  auto field = [&](std::string_view table, std::string_view name) {
    for (const FieldPlan& f : plan.find(table)->fields)
      if (f.field.name == name) return f.field;
    return table::Field{};
  };
  // The same field name can be planned as text in one table and as a number in another, because
  // each table's key text decides the type.
  EXPECT_EQ(field("dorv1\\pit8c", "ROK").type, 'C');    // "Rok+Str(Osoba,6)"
  EXPECT_EQ(field("dorv1\\zlecone", "ROK").type, 'N');  // "str(rok,4) + ..."
  EXPECT_EQ(field("dorv1\\operacje", "WYROB").type, 'N');
  EXPECT_EQ(field("dorv2\\akop0701", "WYROB").type, 'C');  // a listed text there
  EXPECT_EQ(field("dorv1\\miesiace", "MIESIAC").length, 4);
}

}  // namespace
}  // namespace sample
