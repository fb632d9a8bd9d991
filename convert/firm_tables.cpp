/*
 * Constant data for the firm tables of one firm directory. For each table it gives which fields
 * the conversion touches and whether each is coded or plain, which index files the table gets and
 * with what key expression, which work area opens it, and a few options. Each table's field and
 * index arrays come first, and a kFirmTables row then ties them together by name, with {} where a
 * table has no index files. firmTables and firmRecoveryAreas hand the two lists out as spans over
 * static arrays, so callers read them in place for the whole run.
 */
#include "convert/firm_tables.h"

#include <iterator>

namespace convert {
namespace {

// Short names that let the rows below read like the list they come from.
constexpr bool c = true;   // coded field (text code)
// Both p and no are plain false; the separate names only keep the field column and the lock column
// readable on their own.
constexpr bool p = false;  // plain field
// Every row of kFirmTables passes no, so none of these 35 tables asks for a whole-table lock.
constexpr bool no = false; // no whole-table lock: the exclusive open stands for it
// Passed only by row 5 ("wzumzle"); rows that stop earlier leave the alias and the existence test
// at TableSpec's defaults.
constexpr bool kMustExist = true;

// 1 "miesiace"
constexpr ConvField kMiesiaceConv[] = {{"NazRady", c}};
// Each IndexSpec pairs an index file name with its key expression; in most lists the first pair is
// named after the table itself, the exceptions being rows 34 and 35.
constexpr IndexSpec kMiesiaceIdx[] = {
    {"miesiace", "miesiac"},
};

// 2 "skladpla"
constexpr ConvField kSkladplaConv[] = {{"Nazwa", c}};
constexpr IndexSpec kSkladplaIdx[] = {
    {"skladpla", "rodzaj"},
};

// 3 "wzswiad"
constexpr ConvField kWzswiadConv[] = {
    {"Miejsc", p}, {"Pracod", p}, {"AdrPracod", p}, {"Tresc", p}, {"Sad", p},
};

// 4 "wzumpra"
constexpr ConvField kWzumpraConv[] = {
    {"Miejsc", p}, {"Upow", p}, {"Upow1", p}, {"Upow2", p}, {"Adres", p},
    {"Warunki", p}, {"Pouczenie", p},
};

// 5 "wzumzle" (must exist, else -2)
constexpr ConvField kWzumzleConv[] = {{"Miejsc", p}, {"Upow", p}};

// 6 "wzumdzie"
constexpr ConvField kWzumdzieConv[] = {
    {"Miejsc", p}, {"Upow", p}, {"Materialy", p}, {"Inne1", p}, {"Inne2", p},
    {"Inne3", p}, {"Inne4", p},
};

// 7 "wzzasw"
constexpr ConvField kWzzaswConv[] = {
    {"Miejsc", p}, {"Tresc1", p}, {"Tresc2", p},
};

// 8 "struktur"
constexpr ConvField kStrukturConv[] = {{"Nazwa", p}};
// A table with only plain fields may still have index files, as rows 8, 19 and 30 do; rows 3 to 7
// and 20 have none and pass {}.
constexpr IndexSpec kStrukturIdx[] = {
    {"struktur", "nr"},
};

// 9 "grs_slow"
constexpr ConvField kGrsSlowConv[] = {{"Nazwa", c}};
constexpr IndexSpec kGrsSlowIdx[] = {
    {"grs_slow", "duzep(nazwa)"},
};

// 10 "sta_slow"
constexpr ConvField kStaSlowConv[] = {{"Nazwa", c}};
// Parts of a key are joined with +: str(grupa,6) pads the number to six characters, so grupa 42
// gives four spaces then "42", and text order then follows numeric order for every value that
// fits.
constexpr IndexSpec kStaSlowIdx[] = {
    {"sta_slow", "str(grupa,6) + duzep(nazwa)"},
};

// 11 "baza"
constexpr ConvField kBazaConv[] = {
    {"Nazwisko", c}, {"Imiona", c}, {"Imie2", c}, {"Ojciec", c},
    {"Matka", c}, {"MiejUr", c}, {"MieZam", c}, {"Dzieln", c}, {"Poczta", c},
    {"Ulic", c}, {"Stanow", c}, {"BankPra", c}, {"Zakres1", c},
    {"Zakres2", c}, {"Zakres3", c}, {"Uwag1", c}, {"Uwag2", c}, {"Uwag3", c},
    {"Wojew", c}, {"Pokrew", c}, {"Firma", c}, {"AdresF", c}, {"NazRod", c},
    {"MieZam1", c}, {"MieZam2", c}, {"Dzieln1", c}, {"Dzieln2", c},
    {"Poczta1", c}, {"Poczta2", c}, {"Ulic1", c}, {"Ulic2", c},
    {"Wojew1", c}, {"Wojew2", c}, {"Powiat", c}, {"DzielnKod", c},
    {"Powiat1", c}, {"KrajZam", c},
};
// The ten baza indexes repeat one ending, duzep(nazwisko)+duzep(imiona)+dtoc(dataur), behind
// different leading parts; left(str(nrdorv,3),1) keeps the first of three padded characters, so
// nrdorv 42 gives a space and 427 gives "4", while left(...,2) keeps two.
constexpr IndexSpec kBazaIdx[] = {
    {"baza",    "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"dorv1",   "left(str(nrdorv,3),1)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"dorv2",   "left(str(nrdorv,3),2)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"dorv3",   "str(nrdorv,3)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"dorvakt", "upper(nrakt)"},
    {"bazaum",  "str(zatrud,1)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"dorv1um", "str(zatrud,1)+left(str(nrdorv,3),1)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"dorv2um", "str(zatrud,1)+left(str(nrdorv,3),2)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"dorv3um", "str(zatrud,1)+str(nrdorv,3)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"bazawsk", "wskaznik"},
};

// 12 "ParKonZl"
constexpr ConvField kParKonZlConv[] = {{"Tytul", c}, {"Paragrafy", c}};
constexpr IndexSpec kParKonZlIdx[] = {
    {"ParKonZl", "duzep(Tytul)"},
};

// 13 "ParKonDz"
constexpr ConvField kParKonDzConv[] = {{"Tytul", c}, {"Paragrafy", c}};
// Mirrors row 12: the same two coded fields, the same key expression and the same work area 1.
constexpr IndexSpec kParKonDzIdx[] = {
    {"ParKonDz", "duzep(Tytul)"},
};

// 14 "temzlec"
constexpr ConvField kTemzlecConv[] = {
    {"Zadanie1", c}, {"Zadanie2", c}, {"Zadanie3", c},
};
constexpr IndexSpec kTemzlecIdx[] = {
    {"temzlec", "duzep(zadanie1)"},
};

// 15 "zlecone"
constexpr ConvField kZleconeConv[] = {
    {"Nazwisko", c}, {"Imiona", c}, {"Imie2", c}, {"MieZam", c},
    {"Poczta", c}, {"Ulic", c}, {"Zadanie1", c}, {"Zadanie2", c},
    {"Zadanie3", c}, {"Firma", c}, {"AdresF", c}, {"Paragrafy", c},
};
// dtos gives a date as year, month and day digits, so these keys sort by that date first, then by
// str(rok,4) and str(numer,6).
constexpr IndexSpec kZleconeIdx[] = {
    {"zlecone",  "dtos(dataum)+str(rok,4) + str(numer,6)"},
    {"wypzle",   "dtos(datawyp)+str(rok,4) + str(numer,6)"},
    {"nazzle",   "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)+str(rok,4) + str(numer,6)"},
    {"oszle",    "str(osoba,6) + dtos(datawyp)"},
    {"nrzle",    "str(rok,4) + str(numer,6)"},
    {"ospoczzl", "str(osoba,6) + dtos(datapocz)"},
    {"ZlecId",   "IdUmowy"},
};

// 16 "temdziel"
constexpr ConvField kTemdzielConv[] = {
    {"Zadanie1", c}, {"Zadanie2", c}, {"Zadanie3", c},
};
// Mirrors row 14: the same three coded fields, the same key expression and the same work area 60.
constexpr IndexSpec kTemdzielIdx[] = {
    {"temdziel", "duzep(zadanie1)"},
};

// 17 "dziela"
constexpr ConvField kDzielaConv[] = {
    {"Nazwisko", c}, {"Imiona", c}, {"Imie2", c}, {"MieZam", c},
    {"Poczta", c}, {"Ulic", c}, {"Zadanie1", c}, {"Zadanie2", c},
    {"Zadanie3", c}, {"Firma", c}, {"AdresF", c},
};
// The seven key expressions are those of row 15 word for word, with only the index file names
// differing; the field list is row 15's without Paragrafy.
constexpr IndexSpec kDzielaIdx[] = {
    {"dziela",   "dtos(dataum)+str(rok,4) + str(numer,6)"},
    {"wypdz",    "dtos(datawyp)+str(rok,4) + str(numer,6)"},
    {"nazdz",    "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)+str(rok,4) + str(numer,6)"},
    {"osdz",     "str(osoba,6) + dtos(datawyp)"},
    {"nrdz",     "str(rok,4) + str(numer,6)"},
    {"ospoczdz", "str(osoba,6) + dtos(datapocz)"},
    {"DzielaId", "IdUmowy"},
};

// 18 "wypzus"
constexpr ConvField kWypzusConv[] = {{"Nazwisko", c}, {"Imiona", c}};
constexpr IndexSpec kWypzusIdx[] = {
    {"wypzus",  "dtos(data)"},
    {"wypzusw", "wskaznik"},
    {"wypzusn", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
};

// 19 "ldodat"
constexpr ConvField kLdodatConv[] = {{"Nazwa", p}};
// miesiac is added straight to a str() result, which xBase allows only between character values,
// so it holds text here; Rok in row 25 and Okres in row 35 are joined the same way.
constexpr IndexSpec kLdodatIdx[] = {
    {"ldodat", "miesiac + str(numer,3)"},
    {"wdodat", "miesiac + str(wskaznik,3)"},
    {"ddodat", "DToS(DataWyp) + str(wskaznik,3)"},
};

// 20 "pit11"
constexpr ConvField kPit11Conv[] = {{"Pole77", p}, {"Pole78", p}};

// 21 "pit4"
constexpr ConvField kPit4Conv[] = {
    {"Pole70_1", c}, {"Pole70_2", c}, {"Pole72", p}, {"Pole73", p},
};
// Row 21 mixes coded and plain fields in one table: the flag is kept per field, not per table.
constexpr IndexSpec kPit4Idx[] = {
    {"pit4", "miesiac"},
};

// 22 "pit8a"
constexpr ConvField kPit8aConv[] = {{"Pole44", c}, {"Pole45", c}};
constexpr IndexSpec kPit8aIdx[] = {
    {"pit8a", "miesiac"},
};

// 23 "pit40" (alias "nast")
constexpr ConvField kPit40Conv[] = {{"InOdlDoch", c}, {"OnOdlPod", c}};
// Row 23 passes the alias "nast" besides its name, the only row that sets one.
constexpr IndexSpec kPit40Idx[] = {
    {"pit40", "miesiac"},
};

// 24 "pit8b"
constexpr ConvField kPit8bConv[] = {{"Pole70", c}, {"Pole71", c}};
constexpr IndexSpec kPit8bIdx[] = {
    {"pit8b", "miesiac + str(osoba,6)"},
};

// 25 "pit8c"
constexpr ConvField kPit8cConv[] = {
    {"Pole32", c}, {"Pole34", c}, {"Pole36", c}, {"Pole38", c},
};
constexpr IndexSpec kPit8cIdx[] = {
    {"pit8c", "Rok+Str(Osoba,6)"},
};

// 26 "RP7"
constexpr ConvField kRP7Conv[] = {
    {"Pole11", c}, {"Pole32", c}, {"Pole141", c}, {"Pole142", c},
    {"Pole143", c}, {"Pole144", c}, {"Pole145", c}, {"Pole147", c},
    {"Pole148", c}, {"Pole149", c}, {"Pole150", c}, {"R1", c}, {"R2", c},
    {"R3", c}, {"R4", c}, {"R5", c}, {"R6", c}, {"R7", c},
};
constexpr IndexSpec kRP7Idx[] = {
    {"RP7", "Osoba"},
};

// 27 "wyroby"
constexpr ConvField kWyrobyConv[] = {{"Nazwa", c}};
constexpr IndexSpec kWyrobyIdx[] = {
    {"wyroby", "duzep(nazwa)"},
    {"wyrnum", "numer"},
    {"wyrwsk", "wskaznik"},
};

// 28 "operacje"
constexpr ConvField kOperacjeConv[] = {{"Nazwa", c}};
constexpr IndexSpec kOperacjeIdx[] = {
    {"operacje", "str(wyrob,6) + duzep(nazwa)"},
    {"opnum",    "str(wyrob,6) + str(numer,6)"},
    {"opwskaz",  "wskaznik"},
};

// 29 "rodziny"
constexpr ConvField kRodzinyConv[] = {
    {"Nazwisko", c}, {"Imiona", c}, {"Imie2", c}, {"MieZam", c},
    {"Dzieln", c}, {"Poczta", c}, {"Ulic", c}, {"Wojew", c}, {"Adresf", c},
};
constexpr IndexSpec kRodzinyIdx[] = {
    {"rodziny", "(str(osoba,6) + dtos(dataur))"},
};

// 30 "zwolnien"
constexpr ConvField kZwolnienConv[] = {{"Opis", p}};
// Three index files over the same fields in other orders: rodzaj first, dtos(od) alone, and
// str(osoba,6) first.
constexpr IndexSpec kZwolnienIdx[] = {
    {"zwolnien", "rodzaj + str(osoba,6) + dtos(od)"},
    {"zwpocz",   "dtos(od)"},
    {"zwos",     "str(osoba,6) + dtos(od)"},
};

// 31 "UmowyPrc"
constexpr ConvField kUmowyPrcConv[] = {
    {"Miejsc", c}, {"Upow", c}, {"Upow1", c}, {"Upow2", c}, {"Pracow", c},
    {"AdrPrac", c}, {"Czas", c}, {"Adres", c}, {"Nazwa1", c}, {"Nazwa2", c},
    {"Nazwa3", c}, {"Nazwa4", c}, {"Nazwa5", c}, {"Nazwa6", c},
    {"Nazwa7", c}, {"Nazwa8", c}, {"Nazwa9", c}, {"Warunki", c},
    {"Stanow", c}, {"Nazwa11", c}, {"Nazwa12", c}, {"Nazwa13", c},
    {"Nazwa14", c}, {"Nazwa15", c}, {"Nazwa16", c}, {"Nazwa17", c},
    {"Nazwa18", c}, {"Nazwa19", c}, {"Nazwa20", c}, {"Nazwa21", c},
    {"Nazwa22", c}, {"Nazwa23", c}, {"Nazwa24", c}, {"Nazwa25", c},
    {"Pouczenie", c},
};
constexpr IndexSpec kUmowyPrcIdx[] = {
    {"UmowyPrc", "Osoba"},
};

// 32 "SwiadPrc"
constexpr ConvField kSwiadPrcConv[] = {
    {"Miejsc", c}, {"Pracod", c}, {"AdrPracod", c}, {"Pracow", c},
    {"Ojciec", c}, {"Matka", c}, {"MiejUr", c}, {"Okres1", c}, {"Okres2", c},
    {"Stanow", c}, {"Tresc", c}, {"Sad", c},
};
// Rows 26, 31 and 32 each have one index, keyed on Osoba alone.
constexpr IndexSpec kSwiadPrcIdx[] = {
    {"SwiadPrc", "Osoba"},
};

// 33 "Kontrole"
constexpr ConvField kKontroleConv[] = {
    {"OznOrgKont", c}, {"OznUpKont", c}, {"ZakresKont", c}, {"ZalecKont", c},
    {"OpisRealiz", c},
};
constexpr IndexSpec kKontroleIdx[] = {
    {"Kontrole", "DToS(DataOd)"},
};

// 34 "SysPracy"
constexpr ConvField kSysPracyConv[] = {{"Nazwa", c}};
// The first key is IdSysPrac on its own and the second DuzeP(Nazwa); function names appear here
// with capitals where other lists write duzep.
constexpr IndexSpec kSysPracyIdx[] = {
    {"SysPrId",  "IdSysPrac"},
    {"SysPrNzw", "DuzeP(Nazwa)"},
};

// 35 "GodzPrac"
constexpr ConvField kGodzPracConv[] = {{"Imiona", c}, {"Nazwisko", c}};
// The same three parts, osoba, nazwisko with imiona, and Okres, in three orders, each index
// putting a different one first.
constexpr IndexSpec kGodzPracIdx[] = {
    {"GodzPrOs", "Str(Osoba,6)+Okres"},
    {"GodzPrNz", "DuzeP(Nazwisko)+DuzeP(Imiona)+Okres"},
    {"GodzPrOk", "Okres+Str(Osoba,6)"},
};

// The list itself: table, work area, whole-table lock, failure code of a
// refused open, conversion list, index files, and for two rows the alias
// and the existence test.
constexpr TableSpec kFirmTables[] = {
    {"miesiace", 9,  no,  0, kMiesiaceConv, kMiesiaceIdx},          //  1
    {"skladpla", 2,  no,  0, kSkladplaConv, kSkladplaIdx},          //  2
    {"wzswiad",  2,  no,  0, kWzswiadConv, {}},                     //  3
    {"wzumpra",  2,  no,  0, kWzumpraConv, {}},                     //  4
    {"wzumzle",  2,  no,  0, kWzumzleConv, {}, "", kMustExist},     //  5
    {"wzumdzie", 2,  no,  0, kWzumdzieConv, {}},                    //  6
    {"wzzasw",   2,  no,  0, kWzzaswConv, {}},                      //  7
    {"struktur", 11, no,  0, kStrukturConv, kStrukturIdx},          //  8
    {"grs_slow", 5,  no,  0, kGrsSlowConv, kGrsSlowIdx},            //  9
    {"sta_slow", 6,  no,  0, kStaSlowConv, kStaSlowIdx},            // 10
    {"baza",     1,  no, -3, kBazaConv, kBazaIdx},                  // 11
    {"ParKonZl", 1,  no,  0, kParKonZlConv, kParKonZlIdx},          // 12
    {"ParKonDz", 1,  no,  0, kParKonDzConv, kParKonDzIdx},          // 13
    {"temzlec",  60, no,  0, kTemzlecConv, kTemzlecIdx},            // 14
    {"zlecone",  16, no, -3, kZleconeConv, kZleconeIdx},            // 15
    {"temdziel", 60, no,  0, kTemdzielConv, kTemdzielIdx},          // 16
    {"dziela",   19, no, -3, kDzielaConv, kDzielaIdx},              // 17
    {"wypzus",   19, no, -3, kWypzusConv, kWypzusIdx},              // 18
    {"ldodat",   17, no, -3, kLdodatConv, kLdodatIdx},              // 19
    {"pit11",    14, no,  0, kPit11Conv, {}},                       // 20
    {"pit4",     14, no,  0, kPit4Conv, kPit4Idx},                  // 21
    {"pit8a",    14, no,  0, kPit8aConv, kPit8aIdx},                // 22
    {"pit40",    14, no,  0, kPit40Conv, kPit40Idx, "nast"},        // 23
    {"pit8b",    14, no,  0, kPit8bConv, kPit8bIdx},                // 24
    {"pit8c",    14, no,  0, kPit8cConv, kPit8cIdx},                // 25
    {"RP7",      14, no,  0, kRP7Conv, kRP7Idx},                    // 26
    {"wyroby",   14, no, -3, kWyrobyConv, kWyrobyIdx},              // 27
    {"operacje", 14, no, -3, kOperacjeConv, kOperacjeIdx},          // 28
    {"rodziny",  14, no,  0, kRodzinyConv, kRodzinyIdx},            // 29
    {"zwolnien", 14, no, -3, kZwolnienConv, kZwolnienIdx},          // 30
    {"UmowyPrc", 14, no, -3, kUmowyPrcConv, kUmowyPrcIdx},          // 31
    {"SwiadPrc", 14, no, -3, kSwiadPrcConv, kSwiadPrcIdx},          // 32
    {"Kontrole", 14, no, -3, kKontroleConv, kKontroleIdx},          // 33
    {"SysPracy", 14, no, -3, kSysPracyConv, kSysPracyIdx},          // 34
    {"GodzPrac", 14, no, -3, kGodzPracConv, kGodzPracIdx},          // 35
};
// Holds the row count at 35, the numbering of the comments above: adding or dropping a table fails
// to build until this count changes with it.
static_assert(std::size(kFirmTables) == 35);

// Ten work area numbers in ascending order, handed out unchanged by firmRecoveryAreas.
constexpr int kRecoveryAreas[] = {1, 2, 3, 5, 6, 9, 11, 12, 14, 16};

}  // namespace

// A span over the static array: no copy, valid for the whole run, rows in the order above.
std::span<const TableSpec> firmTables() { return kFirmTables; }

// The same kind of span, over the ten area numbers.
std::span<const int> firmRecoveryAreas() { return kRecoveryAreas; }

}  // namespace convert
