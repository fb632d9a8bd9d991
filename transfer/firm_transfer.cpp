// PRZENFIR: one firm's tables, then its monthly tables, then its export
// directories, as one guarded sequence.
#include "transfer/firm_transfer.h"

#include <fcntl.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/fs/files.h"
#include "platform/fs/io.h"
#include "platform/fs/path.h"
#include "platform/runtime/number.h"
#include "platform/runtime/strings.h"
#include "platform/table/dbf.h"
#include "platform/table/dbf_format.h"
#include "platform/table/dbt.h"
#include "platform/table/workarea.h"
#include "screen/alert.h"
#include "screen/failure_codes.h"
#include "screen/guarded.h"
#include "screen/open.h"
#include "screen/work_areas.h"
#include "text/run_variables.h"
#include "text/tilde.h"
#include "transfer/contracts.h"
#include "transfer/directory_box.h"
#include "transfer/field_map.h"
#include "transfer/file_copy.h"
#include "transfer/firm_session.h"
#include "transfer/monthly_transfer.h"
#include "transfer/przenfir.h"

namespace transfer {

namespace table = platform::table;
namespace io = platform::fs::io;

namespace {

// Index files of the firm tables, in the order of building.
constexpr IndexFile kKWydruk[] = {{"k_wydruk", "str(stacja,3) + str(wydruk,3)"}};
constexpr IndexFile kMiesiace[] = {{"miesiace", "miesiac"}};
constexpr IndexFile kSkladpla[] = {{"skladpla", "rodzaj"}};
constexpr IndexFile kPLiczby[] = {{"p_liczby", "nr"}};
constexpr IndexFile kStruktur[] = {{"struktur", "nr"}};
constexpr IndexFile kGrsSlow[] = {{"grs_slow", "duzep(nazwa)"}, {"w_grs", "wskaznik"}};
constexpr IndexFile kStaSlow[] = {{"sta_slow", "str(grupa,6) + duzep(nazwa)"}};
constexpr IndexFile kBaza[] = {
    {"baza", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"dorv1", "left(str(nrdorv,3),1) +duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"dorv2", "left(str(nrdorv,3),2) +duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"dorv3", "str(nrdorv,3) +duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"dorvakt", "upper(nrakt)"},
    {"bazaum", "str(zatrud,1)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"dorv1um", "str(zatrud,1)+left(str(nrdorv,3),1) +duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"dorv2um", "str(zatrud,1)+left(str(nrdorv,3),2) +duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"dorv3um", "str(zatrud,1)+str(nrdorv,3) +duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"bazawsk", "wskaznik"},
};
constexpr IndexFile kParKonZl[] = {{"ParKonZl", "duzep(Tytul)"}};
constexpr IndexFile kParKonDz[] = {{"ParKonDz", "duzep(Tytul)"}};
constexpr IndexFile kTemzlec[] = {{"temzlec", "duzep(zadanie1)"}};
constexpr IndexFile kZlecone[] = {
    {"zlecone", "dtos(dataum)+str(rok,4) + str(numer,6)"},
    {"wypzle", "dtos(datawyp)+str(rok,4) + str(numer,6)"},
    {"nazzle", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)+str(rok,4) + str(numer,6)"},
    {"oszle", "str(osoba,6) + dtos(datawyp)"},
    {"nrzle", "str(rok,4) + str(numer,6)"},
    {"ospoczzl", "str(osoba,6) + dtos(datapocz)"},
    {"ZlecId", "IdUmowy"},
};
constexpr IndexFile kWypZlec[] = {
    {"WypZlId", "Str(IdUmowy,6) + DToS(DataWyp)"},
    {"WypZlOs", "Str(Osoba,6) + DToS(DataWyp)"},
    {"WypZlDt", "DToS(DataWyp)"},
};
constexpr IndexFile kTemdziel[] = {{"temdziel", "duzep(zadanie1)"}};
constexpr IndexFile kDziela[] = {
    {"dziela", "dtos(dataum)+str(rok,4) + str(numer,6)"},
    {"wypdz", "dtos(datawyp)+str(rok,4) + str(numer,6)"},
    {"nazdz", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)+str(rok,4) + str(numer,6)"},
    {"osdz", "str(osoba,6) + dtos(datawyp)"},
    {"nrdz", "str(rok,4) + str(numer,6)"},
    {"ospoczdz", "str(osoba,6) + dtos(datapocz)"},
    {"DzielaId", "IdUmowy"},
};
constexpr IndexFile kWypDziel[] = {
    {"WypDzId", "Str(IdUmowy,6) + DToS(DataWyp)"},
    {"WypDzOs", "Str(Osoba,6) + DToS(DataWyp)"},
    {"WypDzDt", "DToS(DataWyp)"},
};
constexpr IndexFile kWypzus[] = {
    {"wypzus", "dtos(data)"},
    {"wypzusw", "wskaznik"},
    {"wypzusn", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
};
constexpr IndexFile kRRP[] = {{"RRP", "(Rok + Str(Osoba,6))"}};
constexpr IndexFile kLdodat[] = {
    {"ldodat", "miesiac + str(numer,3)"},
    {"wdodat", "miesiac + str(wskaznik,3)"},
    {"ddodat", "DToS(DataWyp) + str(wskaznik,3)"},
};
constexpr IndexFile kPit11[] = {{"pit11", "miesiac + str(osoba,6)"}};
constexpr IndexFile kPit4[] = {{"pit4", "miesiac"}};
constexpr IndexFile kPit4R[] = {{"pit4R", "Rok"}};
constexpr IndexFile kPit8a[] = {{"pit8a", "miesiac"}};
constexpr IndexFile kPit8AR[] = {{"pit8AR", "Rok"}};
constexpr IndexFile kZusirb[] = {{"zusirb", "rok"}};
constexpr IndexFile kPit40[] = {{"pit40", "miesiac"}};
constexpr IndexFile kPit8b[] = {{"pit8b", "miesiac + str(osoba,6)"}};
constexpr IndexFile kPit8c[] = {{"pit8c", "Rok+Str(Osoba,6)"}};
constexpr IndexFile kRP7[] = {{"RP7", "Osoba"}};
constexpr IndexFile kDatyRP7[] = {{"DatyRP7", "Str(Osoba,6)+Kod+DToS(Od)"}};
constexpr IndexFile kSklRP7[] = {{"SklRP7", "Str(Osoba,6)+Rok"}};
constexpr IndexFile kWyroby[] = {{"wyroby", "duzep(nazwa)"}, {"wyrnum", "numer"}, {"wyrwsk", "wskaznik"}};
constexpr IndexFile kOperacje[] = {
    {"operacje", "str(wyrob,6) + duzep(nazwa)"},
    {"opnum", "str(wyrob,6) + str(numer,6)"},
    {"opwskaz", "wskaznik"},
};
constexpr IndexFile kRodziny[] = {{"rodziny", "(str(osoba,6) + dtos(dataur))"}};
constexpr IndexFile kWypzwol[] = {
    {"wypzwol", "rodzaj + str(osoba,6) + dtos(od) + miesiac"},
    {"wzmies", "miesiac + str(osoba,6) + dtos(od)"},
};
constexpr IndexFile kZwolnien[] = {
    {"zwolnien", "rodzaj + str(osoba,6) + dtos(od)"},
    {"zwpocz", "dtos(od)"},
    {"zwos", "str(osoba,6) + dtos(od)"},
};
constexpr IndexFile kUmowyPrc[] = {{"UmowyPrc", "Osoba"}};
constexpr IndexFile kSwiadPrc[] = {{"SwiadPrc", "Osoba"}};
constexpr IndexFile kDatyZatr[] = {{"DatyZatr", "Osoba"}};
constexpr IndexFile kPZdarzDt[] = {{"PZdIdP", "IdPrac"}, {"PZdIdZ", "IdZdarz"}};
constexpr IndexFile kKontrole[] = {{"Kontrole", "DToS(DataOd)"}};
constexpr IndexFile kSysPracy[] = {{"SysPrId", "IdSysPrac"}, {"SysPrNzw", "DuzeP(Nazwa)"}};
constexpr IndexFile kGodzPrac[] = {
    {"GodzPrOs", "Str(Osoba,6)+Okres"},
    {"GodzPrNz", "DuzeP(Nazwisko)+DuzeP(Imiona)+Okres"},
    {"GodzPrOk", "Okres+Str(Osoba,6)"},
};
constexpr IndexFile kIft1[] = {{"ift1", "Rok + Str(Osoba,6)"}};

using R = Rule;
using X = Extra;
constexpr const char* S = kSameBox;
constexpr int kCurrent = 0;

// The steps of a firm's transfer, in order.
// clang-format off
constexpr FirmStep kSteps[] = {
//  #   wait box                                          table       alias   area rule          memo   idx1st refused log        extra               index files
  { 1, "Przenosz~e pliki konfiguracyjne",                 "k_wydruk", "",     2,  R::IfPresent,  false, false, 0,  "",        X::PrintDefinitions, kKWydruk},
  { 2, S,                                                 "miesiace", "",     9,  R::Required,   false, false, 0,  "",        X::MonthFlags,       kMiesiace},
  { 3, S,                                                 "skladpla", "",     2,  R::IfPresent,  false, false, 0,  "",        X::PayComponents,    kSkladpla},
  { 4, S,                                                 "p_liczby", "",     2,  R::IfPresent,  false, false, 0,  "",        X::BasicParameters,  kPLiczby},
  { 5, S,                                                 "wzswiad",  "",     2,  R::IfPresent,  true,  false, 0,  "",        X::None,             {}},
  { 6, S,                                                 "wzumpra",  "",     2,  R::IfPresent,  true,  false, 0,  "",        X::None,             {}},
  { 7, S,                                                 "wzumzle",  "",     2,  R::IfPresent,  false, false, 0,  "",        X::None,             {}},
  { 8, S,                                                 "wzumdzie", "",     2,  R::IfPresent,  false, false, 0,  "",        X::None,             {}},
  { 9, S,                                                 "wzzasw",   "",     2,  R::IfPresent,  false, false, 0,  "",        X::None,             {}},
  {10, "Przenosz~e struktur~e organizacyjn~a",            "struktur", "",     11, R::IfPresent,  false, false, 0,  "",        X::None,             kStruktur},
  {11, "Przenosz~e stanowiska",                           "grs_slow", "",     5,  R::IfPresent,  false, false, 0,  "",        X::None,             kGrsSlow},
  {12, S,                                                 "sta_slow", "",     6,  R::IfPresent,  false, false, 0,  "",        X::None,             kStaSlow},
  {13, nullptr,                                           "wskaznik", "",     3,  R::Required,   false, false, 0,  "",        X::None,             {}},
  {14, "Przenosz~e dane kadrowe",                         "baza",     "",     1,  R::Required,   false, false, -3, "",        X::None,             kBaza},
  {15, "Przenosz~e tre~sci um~ow zlecenia i dzie~l",      "ParKonZl", "",     73, R::Reindexed,  false, true,  0,  "",        X::None,             kParKonZl},
  {16, S,                                                 "ParKonDz", "",     73, R::Reindexed,  false, true,  0,  "",        X::None,             kParKonDz},
  {17, "Przenosz~e tematy um~ow zlece~n",                 "temzlec",  "",     60, R::Reindexed,  false, true,  0,  "",        X::None,             kTemzlec},
  {18, "Przenosz~e umowy zlecenia",                       "zlecone",  "",     16, R::IfPresent,  false, false, -3, "",        X::None,             kZlecone},
  {19, S,                                                 "WypZlec",  "",     75, R::IfPresent,  false, false, -3, "",        X::ZeroContracts,    kWypZlec},
  {20, S,                                                 "",         "",     0,  R::IfPresent,  false, false, 0,  "",        X::PayoutCleanupZ,   {}},
  {21, "Przenosz~e tematy um~ow o dzie~lo",               "temdziel", "",     60, R::Reindexed,  false, true,  0,  "",        X::None,             kTemdziel},
  {22, "Przenosz~e umowy o dzie~lo",                      "dziela",   "",     19, R::IfPresent,  false, false, -3, "",        X::None,             kDziela},
  {23, S,                                                 "WypDziel", "",     75, R::IfPresent,  false, false, -3, "",        X::ZeroContracts,    kWypDziel},
  {24, S,                                                 "",         "",     0,  R::IfPresent,  false, false, 0,  "",        X::PayoutCleanupD,   {}},
  {25, "Przenosz~e wyp~laty z ZUS",                       "wypzus",   "",     kCurrent, R::IfPresent, false, false, -3, "", X::None,             kWypzus},
  {26, "Przenosz~e RRP",                                  "RRP",      "",     kCurrent, R::IfPresent, false, false, -3, "", X::None,             kRRP},
  {27, "Przenosz~e nag~l~owki list dodatkowych",          "ldodat",   "",     17, R::IfPresent,  false, false, -3, "",        X::None,             kLdodat},
  {28, "Przenosz~e deklaracje",                           "pit11",    "",     14, R::IfPresent,  false, false, 0,  "",        X::None,             kPit11},
  {29, S,                                                 "pit4",     "",     14, R::IfPresent,  false, false, 0,  "",        X::None,             kPit4},
  {30, S,                                                 "pit4R",    "",     14, R::IfPresent,  false, false, 0,  "pit4r",   X::None,             kPit4R},
  {31, S,                                                 "pit8a",    "",     14, R::IfPresent,  false, false, 0,  "pit8a",   X::None,             kPit8a},
  {32, S,                                                 "pit8AR",   "",     14, R::IfPresent,  false, false, 0,  "pit8ar",  X::None,             kPit8AR},
  {33, S,                                                 "zusirb",   "",     14, R::Reindexed,  false, false, 0,  "zusirb",  X::None,             kZusirb},
  {34, S,                                                 "pit40",    "nast", 14, R::Reindexed,  false, false, 0,  "pit40",   X::None,             kPit40},
  {35, S,                                                 "pit8b",    "",     14, R::Reindexed,  false, false, 0,  "pit8b",   X::None,             kPit8b},
  {36, S,                                                 "pit8c",    "",     14, R::Reindexed,  false, false, 0,  "pit8c",   X::None,             kPit8c},
  {37, S,                                                 "RP7",      "",     14, R::Reindexed,  false, false, 0,  "rp7",     X::None,             kRP7},
  {38, S,                                                 "DatyRP7",  "",     14, R::Reindexed,  false, false, 0,  "datyrp7", X::None,             kDatyRP7},
  {39, S,                                                 "SklRP7",   "",     14, R::Reindexed,  false, false, 0,  "sklrp7",  X::None,             kSklRP7},
  {40, "Przenosz~e operacje",                             "wyroby",   "",     14, R::Reindexed,  false, false, -3, "",        X::None,             kWyroby},
  {41, S,                                                 "operacje", "",     14, R::Reindexed,  false, false, -3, "",        X::None,             kOperacje},
  {42, "Przenosz~e rodziny",                              "rodziny",  "",     14, R::Reindexed,  false, false, 0,  "",        X::None,             kRodziny},
  {43, "Przenosz~e zwolnienia",                           "wypzwol",  "",     14, R::Unchecked,  false, false, -3, "",        X::None,             kWypzwol},
  {44, nullptr,                                           "zwolnien", "",     14, R::Unchecked,  false, false, -3, "",        X::None,             kZwolnien},
  {45, "Prosz~e czeka~c ... ",                            "UmowyPrc", "",     14, R::Reindexed,  false, false, -3, "",        X::None,             kUmowyPrc},
  {46, S,                                                 "SwiadPrc", "",     14, R::Reindexed,  false, false, -3, "",        X::None,             kSwiadPrc},
  {47, S,                                                 "DatyZatr", "",     14, R::Reindexed,  false, false, -3, "",        X::None,             kDatyZatr},
  {48, S,                                                 "PZdarzDt", "",     14, R::Reindexed,  false, false, -3, "",        X::None,             kPZdarzDt},
  {49, S,                                                 "Kontrole", "",     14, R::Reindexed,  false, false, -3, "",        X::None,             kKontrole},
  {50, S,                                                 "SysPracy", "",     14, R::Reindexed,  false, false, -3, "",        X::None,             kSysPracy},
  {51, S,                                                 "GodzPrac", "",     14, R::Reindexed,  false, false, -3, "",        X::None,             kGodzPrac},
  {52, S,                                                 "ift1",     "",     14, R::Reindexed,  false, false, -3, "",        X::None,             kIft1},
};
// clang-format on

// The areas the recovery part closes, whatever they hold.
constexpr int kRecoveryAreas[] = {1, 2, 3, 5, 6, 9, 11, 12, 14, 16};

// The office templates the firm steps read, and their areas and aliases.
constexpr std::string_view kPrintTemplate = "k_wydruk";
constexpr std::string_view kPayTemplate = "skladpla";
constexpr std::string_view kPayTemplateAlias = "zrd";
constexpr std::string_view kPrintKey = "str(stacja,3) + str(wydruk,3)";
constexpr std::string_view kPrintMergeIndex = "zro";  // in the working directory

constexpr int kBasicParameters[] = {33, 34, 35, 36};

// The export sub-directories copied from the old firm directory.
constexpr std::string_view kExportDirectories[] = {"HOMEBANK", "NFZ", "ZUS", "EXCEL"};
constexpr std::string_view kOddNames =
    "Nie przenios~lem plik~ow, kt~orych nazwy zawieraj~a \\, / lub ..;z katalog~ow eksportu ";

constexpr std::string_view kMissingFile = "Brak zbioru ";

bool isTable(const std::string& name) { return platform::fs::isFile(name + ".dbf"); }

// Whether the memo file that a table's memo fields point into is there: true
// for a table without memo fields. The header of the table file says which
// it is; a damaged header is a Damaged failure, as its open would be.
bool memoThere(const std::string& name) {
  const std::string path = platform::fs::resolve(name + ".dbf");
  const int fd = io::openFile(path, O_RDONLY);
  if (fd < 0) return true;  // the open of the table tells why
  bool memo = false;
  try {
    memo = table::dbf::readTableHeader(fd, path).layout.hasMemo();
  } catch (...) {
    io::closeFile(fd);
    throw;
  }
  io::closeFile(fd);
  return !memo || platform::fs::isFile(table::memoFileFor(name + ".dbf"));
}

// Every table the transfer writes gets files of its own where their names
// are links (dbf.h): nothing is written into what a link leads to.
table::Table& openExclusive(std::string_view name, std::string_view alias, int refusedCode) {
  if (!screen::otworz(name, alias, screen::kExclusive, screen::kRetrySeconds)) screen::leave(refusedCode);
  table::current().replaceLinks();
  return table::current();
}

void buildIndexes(table::Table& t, const FirmSession& s, std::span<const IndexFile> indexes) {
  for (const IndexFile& i : indexes) t.buildIndex(s.newCopy(i.name), i.keyText);
}

// The components of the office template the firm's table lacks, appended
// field by field by name: a firm directory kept from an older version may
// hold its fields in another order or of another kind.
void mergePayComponents(table::Table& firm, const FirmSession& s) {
  const int firmArea = table::currentArea();
  table::selectArea(screen::kPayTemplateArea);
  table::Table& tmpl = openExclusive(kPayTemplate, kPayTemplateAlias, screen::kFailExit);
  const FieldMap fields(tmpl, firm);
  for (tmpl.goTop(); !tmpl.eof(); tmpl.skip()) {
    if (firm.seek(tmpl.text("RODZAJ"))) continue;
    firm.appendBlank();
    fields.copy(tmpl, firm);
  }
  table::selectArea(firmArea);
  buildIndexes(firm, s, kSkladpla);
  table::closeArea(screen::kPayTemplateArea);
}

void ensureBasicParameters(table::Table& t, const FirmSession& s) {
  for (int nr : kBasicParameters) {
    if (t.seek(static_cast<double>(nr))) continue;
    t.appendBlank();
    t.setNumber("NR", nr);
    t.unlockRecord();
  }
  buildIndexes(t, s, kPLiczby);
}

void fillMonthFlags(table::Table& months) {
  for (months.goTop(); !months.eof(); months.skip())
    if (platform::runtime::rtrim(months.text("WSKLAFP")).empty()) months.setText("WSKLAFP", "T");
}

// The clean-up of a contract kind attaches the index files of its contract
// and payout tables. A table that was not carried over is still the office
// template's copy, which comes without index files: those are built first.
void ensureIndexes(const FirmSession& s, std::string_view name, std::span<const IndexFile> indexes, int area) {
  const bool complete = std::all_of(indexes.begin(), indexes.end(), [&](const IndexFile& i) {
    return platform::fs::isFile(s.newCopy(i.name) + ".ntx");
  });
  if (complete) return;
  table::selectArea(area);
  buildIndexes(openExclusive(s.newCopy(name), "", screen::kFailPreviousVersion), s, indexes);
  table::closeArea(area);
}

void ensureContractIndexes(const FirmSession& s, const ContractKind& kind) {
  for (const FirmStep& step : kSteps) {
    if (step.table == kind.contracts || step.table == kind.payouts)
      ensureIndexes(s, step.table, step.indexes, step.area);
  }
}

// One step of the list: its rule, index files and own steps.
void runStep(FirmSession& s, const FirmStep& step) {
  if (step.wait == nullptr) {
    s.wait.close();
  } else if (*step.wait != '\0') {
    s.wait.open(text::polek(step.wait));
  }
  if (step.extra == Extra::PayoutCleanupZ || step.extra == Extra::PayoutCleanupD) {
    const char kind = step.extra == Extra::PayoutCleanupZ ? 'Z' : 'D';
    ensureContractIndexes(s, contractKind(kind));
    usunrachbezumowy(kind, s.ckat);
    return;
  }

  // Every file the step reads is proven before its first write: a table
  // with memo fields is there only with its memo file.
  const std::string newName = s.newCopy(step.table);
  const std::string oldName = s.oldCopy(step.table);
  if (!isTable(newName) || !memoThere(newName)) screen::leave(screen::kFailInstallation);
  if (step.area != kCurrent) table::selectArea(step.area);

  const bool oldThere = isTable(oldName) && (!step.memoRequired || platform::fs::isFile(oldName + ".dbt"));
  // An old copy whose memo texts are gone cannot be carried over whole; the
  // box names the missing file, as a missing table's box does.
  if (oldThere && !memoThere(oldName)) {
    screen::walert(text::polek(kMissingFile) + table::memoFileFor(oldName + ".dbf"));
    screen::leave(screen::kFailPreviousVersion);
  }
  // A step without its old copy that would empty the new one all the same
  // (Unchecked) ends the firm's transfer before anything is emptied, as a
  // required copy does: the previous version's data cannot be carried over.
  if (!oldThere && (step.rule == Rule::Required || step.rule == Rule::Unchecked))
    screen::leave(screen::kFailPreviousVersion);
  // An old copy that is the new copy itself would be emptied and then
  // appended from nothing.
  if (oldThere && platform::fs::sameFile(oldName + ".dbf", newName + ".dbf"))
    screen::leave(screen::kFailPreviousVersion);
  // The merges read their office template after the refill.
  if (step.extra == Extra::PrintDefinitions && !isTable(std::string(kPrintTemplate)))
    screen::leave(screen::kFailInstallation);
  if (step.extra == Extra::PayComponents && oldThere && !isTable(std::string(kPayTemplate)))
    screen::leave(screen::kFailInstallation);

  if (oldThere || step.rule == Rule::Reindexed) {
    table::Table& t = openExclusive(newName, step.alias, step.refusedCode);
    if (step.indexFirst) buildIndexes(t, s, step.indexes.first(1));
    if (oldThere) {
      t.refillFrom(oldName);
      if (step.extra == Extra::ZeroContracts)
        t.deleteWhere([](const table::Table& r) { return r.number("IDUMOWY") == 0; });
    }
    if (!step.indexFirst) buildIndexes(t, s, step.indexes);
    if (oldThere) {
      if (step.extra == Extra::MonthFlags) fillMonthFlags(t);
      if (step.extra == Extra::PayComponents) mergePayComponents(t, s);
      if (step.extra == Extra::BasicParameters) ensureBasicParameters(t, s);
    }
    table::closeArea();
  }
  if (step.extra == Extra::PrintDefinitions) dodnewrec(kPrintTemplate, s.newCopy(kPrintTemplate));
  if (!step.logLine.empty()) s.log.line(step.logLine);
}

// Whether a file name of an export directory names a file of that
// directory only. A name holding a separator ("x\..\..\escape.txt" is a
// legal name on some file systems) would be read and written as a path
// elsewhere, and "." and ".." name directories.
bool isPlainFileName(std::string_view name) {
  return !name.empty() && name.find_first_of("\\/") == std::string_view::npos && name != "." && name != "..";
}

// Every export sub-directory of the old firm directory, as plain files
// only. A directory qualifies when a plain directory entry begins with its
// name (letter case counting): a link there is passed over. Files whose
// names are not plain names are left behind, and the operator is told
// once. An export directory of the firm directory is written only when it
// is a plain directory of the firm's own (own_places.h): a link, a mount
// point or another directory there is never written into; a box names it,
// and the other directories go on.
void copyExportDirectories(const FirmSession& s, const OwnPlaces& places) {
  const std::string firm = s.ckat.substr(0, s.ckat.find_last_not_of("\\/") + 1);
  const std::string from = s.oldCopy("");
  const std::vector<platform::fs::DirEntry> entries = platform::fs::listDirectory(from + "*.*", true);
  bool skipped = false;
  for (std::string_view name : kExportDirectories) {
    bool present = std::any_of(entries.begin(), entries.end(), [&](const platform::fs::DirEntry& e) {
      return e.attributes == "D" && std::string_view(e.name).starts_with(name);
    });
    if (!present) continue;
    const std::string dir(name);
    platform::fs::makeDirectory(s.newCopy(dir));
    if (std::optional<Refusal> r = places.notOwn(s.newCopy(dir), firm)) {
      directoryBox(r->dir, r->relation, r->other);
      continue;
    }
    for (const platform::fs::DirEntry& f : platform::fs::listDirectory(from + dir + "\\*.*", false)) {
      if (!isPlainFileName(f.name)) {
        skipped = true;
        continue;
      }
      copyOrAsk(from + dir + "\\" + f.name, s.newCopy(dir) + "\\" + f.name);
    }
  }
  if (skipped) screen::walert(text::polek(kOddNames) + from);
}

// The largest print number of a table, never below 0.
double largestPrintNumber(table::Table& t) {
  double largest = 0;
  for (t.goTop(); !t.eof(); t.skip()) largest = std::max(largest, t.number("WYDRUK"));
  return largest;
}

std::string printKey(const table::Table& t) {
  return platform::runtime::str(t.number("STACJA"), 3) + platform::runtime::str(t.number("WYDRUK"), 3);
}

void refusedPrintTable(std::string_view name) {
  screen::alert(text::polek("Brak mo~zliwo~sci otwarcia zbioru " + std::string(name)));
}

}  // namespace

std::span<const FirmStep> firmSteps() { return kSteps; }

void dodnewrec(std::string_view zro, std::string_view cel) {
  const table::AreaGuard remembered;
  const int sourceArea = remembered.area();  // the source opens in the current area
  if (!screen::otworz(zro, "Zro", screen::kExclusive, screen::kRetrySeconds)) {
    refusedPrintTable(zro);
    return;
  }
  table::Table& source = table::current();
  table::selectArea(screen::kPrintTargetArea);
  if (!screen::otworz(cel, "Cel", screen::kExclusive, screen::kRetrySeconds)) {
    refusedPrintTable(cel);
    table::closeArea(sourceArea);
    return;
  }
  table::Table& target = table::current();
  target.replaceLinks();
  // The target's own index file follows the appends; a firm directory that
  // never had one gets it built first.
  const std::string ownIndex(cel);
  if (!platform::fs::isFile(ownIndex + ".ntx")) target.buildIndex(ownIndex, kPrintKey);
  target.buildIndex(kPrintMergeIndex, kPrintKey);
  target.attachIndex(ownIndex);

  if (largestPrintNumber(source) > largestPrintNumber(target)) {
    // Each definition the firm lacks, listed by print number in the order
    // first met, is appended exactly once.
    std::vector<double> numbers;
    std::set<std::string> missing;
    for (source.goTop(); !source.eof(); source.skip()) {
      const std::string key = printKey(source);
      if (target.seek(key)) continue;
      missing.insert(key);
      const double n = source.number("WYDRUK");
      if (std::find(numbers.begin(), numbers.end(), n) == numbers.end()) numbers.push_back(n);
    }
    table::closeArea(sourceArea);
    for (double n : numbers) {
      target.appendFrom(zro, [&](const table::Table& r) {
        return r.number("WYDRUK") == n && missing.erase(printKey(r)) == 1;
      });
    }
  }
  table::closeArea(sourceArea);
  table::closeArea(screen::kPrintTargetArea);
}

void przenfir(const std::string& ckat) {
  const OwnPlaces places = OwnPlaces::collect();
  const std::string dir = ckat.substr(0, ckat.find_last_not_of("\\/") + 1);
  // Its own old directory first: that is the -3 with no box of its own.
  if (!text::vars::katbaz1IsHere() && !platform::fs::sameFile(text::vars::katbaz1() + ckat, ckat)) {
    const std::map<std::string, Refusal> refused = places.firmRefusals({dir});
    if (auto r = refused.find(dir); r != refused.end()) {
      const int remembered = table::currentArea();
      refuseFirm(r->second);
      table::selectArea(remembered);
      return;
    }
  }
  przenfir(ckat, places);
}

void przenfir(const std::string& ckat, const OwnPlaces& places) {
  const int remembered = table::currentArea();
  FirmSession s;
  s.ckat = ckat;
  s.katbaz1 = text::vars::katbaz1();
  try {
    // A previous installation that is this one (or whose firm directory is
    // this firm's) would have every table emptied and refilled from itself.
    if (text::vars::katbaz1IsHere() || platform::fs::sameFile(s.oldCopy(""), s.ckat))
      screen::leave(screen::kFailPreviousVersion);
    s.log.create("zmiany.log");
    for (const FirmStep& step : kSteps) runStep(s, step);
    s.wait.close();
    transferMonths(s);
    copyExportDirectories(s, places);
  } catch (const screen::GuardedExit& e) {
    for (int area : kRecoveryAreas) table::closeArea(area);
    s.wait.close();
    screen::showFailure(e.code);
  }
  s.log.close();
  table::selectArea(remembered);
}

}  // namespace transfer
