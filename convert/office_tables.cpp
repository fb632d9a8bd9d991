#include "convert/office_tables.h"

#include <iterator>

namespace convert {
namespace {

// Short names that let the rows below read like the list they come from.
constexpr bool c = true;    // coded field (text code)
constexpr bool p = false;   // plain field
constexpr bool yes = true;  // whole-table lock taken
constexpr bool no = false;
constexpr int same = kSameArea;

// 1 "bazza" (client firms)
constexpr ConvField kBazzaConv[] = {
    {"Nazwa", c}, {"Bank", c}, {"Dzieln", c}, {"Wojew", c}, {"Ulic", c},
    {"Poczta", c}, {"MieZam", c}, {"Nazwisko", c}, {"Imie1", c},
    {"Imie2", c}, {"Ojciec", c}, {"Matka", c}, {"wWojew", c}, {"wDzieln", c},
    {"wUlic", c}, {"wPoczta", c}, {"orej", c}, {"Rejestr", c}, {"Skrot", p},
    {"NazOdp", p}, {"ImieOdp", p}, {"DzielnKod", c}, {"wDzielnKod", c},
    {"PatyDrWin", c},
};
constexpr IndexSpec kBazzaIdx[] = {
    {"bazza",  "nr"},
    {"nazzak", "upper(nazwa)"},
};

// 2 "banki" (banks)
constexpr ConvField kBankiConv[] = {{"Nazwa", c}};
constexpr IndexSpec kBankiIdx[] = {
    {"kbanki", "duzep(konto)"},
    {"banki",  "duzep(nazwa)"},
};

// 3 "port" (printer entries)
constexpr ConvField kPortConv[] = {
    {"Port1", c}, {"Port2", c}, {"Port3", c}, {"Port4", c}, {"Port5", c},
};

// 4 "ster_dru" (printer drivers)
constexpr ConvField kSterDruConv[] = {{"Nazwa", c}};
constexpr IndexSpec kSterDruIdx[] = {
    {"ster_dru", "upper(nazwa)"},
};

// 5 "bazskarb" (tax offices)
constexpr ConvField kBazskarbConv[] = {
    {"Nazwa", c}, {"Bank", c}, {"Ulica", c}, {"Miejsc", c},
};
constexpr IndexSpec kBazskarbIdx[] = {
    {"nskarb",   "wskaznik"},
    {"bazskarb", "duzep(nazwa)"},
};

// 6 "BazWojew" (voivodeships)
constexpr ConvField kBazWojewConv[] = {{"Wojew", p}};
constexpr IndexSpec kBazWojewIdx[] = {
    {"BazWojew", "Upper(Wojew)"},
};

// 7 "BazGmin" (communes)
constexpr ConvField kBazGminConv[] = {{"Gmina", p}};
constexpr IndexSpec kBazGminIdx[] = {
    {"BazGmin", "Upper(Gmina)"},
};

// 8 "Prawa" (users and rights)
constexpr ConvField kPrawaConv[] = {{"Imie", c}, {"Nazwisko", c}, {"User", c}};
constexpr IndexSpec kPrawaIdx[] = {
    {"Prawa", "DuzeP(Nazwisko)+DuzeP(Imie)"},
};

// 9 "PZdarzen" (events)
constexpr ConvField kPZdarzenConv[] = {{"Nazwa", p}};
constexpr IndexSpec kPZdarzenIdx[] = {
    {"PZdNazwa", "Nazwa"},
    {"PZdId",    "IdZdarz"},
};

// 10 "RodzUmow" (contract kinds)
constexpr ConvField kRodzUmowConv[] = {{"Nazwa", p}};
constexpr IndexSpec kRodzUmowIdx[] = {
    {"RodzUmId", "IdRodzUm"},
    {"RodzUmNz", "DuzeP(Nazwa)"},
};

// 11 "bazzus" (social-insurance offices)
constexpr ConvField kBazzusConv[] = {{"Nazwa", c}, {"Adres", c}, {"Bank", c}};
constexpr IndexSpec kBazzusIdx[] = {
    {"bazzus", "kod"},
};

// 12 "zestaw" (user reports)
constexpr ConvField kZestawConv[] = {{"Nazwa", c}};
constexpr IndexSpec kZestawIdx[] = {
    {"zestaw", "duzep(nazwa)"},
};

// 13 "dokum" (programmed documents)
constexpr ConvField kDokumConv[] = {
    {"Nazwa", c}, {"Miejsc", c}, {"Linia", p}, {"Tresc", p},
};
constexpr IndexSpec kDokumIdx[] = {
    {"dokum", "duzep(nazwa)"},
};

// 14 "kasych" (health funds)
constexpr ConvField kKasychConv[] = {{"Nazwa", c}};
constexpr IndexSpec kKasychIdx[] = {
    {"wkasych", "wskaznik"},
    {"kasych",  "duzep(nazwa)"},
};

// 15 "zawody" (occupations)
constexpr ConvField kZawodyConv[] = {{"Nazwa", c}};
constexpr IndexSpec kZawodyIdx[] = {
    {"wzawody", "wskaznik"},
    {"zawody",  "duzep(nazwa)"},
};

// 16 "praszcze" (special working conditions)
constexpr ConvField kPraszczeConv[] = {{"Nazwa", c}};
constexpr IndexSpec kPraszczeIdx[] = {
    {"wpraszcz", "wskaznik"},
    {"praszcze", "duzep(nazwa)"},
};

// 17 "tytub" (insurance titles)
constexpr ConvField kTytubConv[] = {{"Nazwa", c}};
constexpr IndexSpec kTytubIdx[] = {
    {"wtytub", "wskaznik"},
    {"tytub",  "outkodp(kod)"},
};

// 18 "niezdol" (incapacity kinds)
constexpr ConvField kNiezdolConv[] = {{"Nazwa", c}};
constexpr IndexSpec kNiezdolIdx[] = {
    {"wniezdol", "wskaznik"},
    {"niezdol",  "duzep(nazwa)"},
};

// The list itself: table, work area, whole-table lock, failure code of a
// refused open, conversion list, index files. The comment gives the row's
// number and, for "same", the area that is then current.
constexpr TableSpec kOfficeTables[] = {
    {"bazza",     8,     yes, 0, kBazzaConv, kBazzaIdx},        //  1
    {"banki",     61,    yes, 0, kBankiConv, kBankiIdx},        //  2
    {"port",      same,  no,  0, kPortConv, {}},                //  3  same (61)
    {"ster_dru",  3,     no,  0, kSterDruConv, kSterDruIdx},    //  4
    {"bazskarb",  4,     no,  0, kBazskarbConv, kBazskarbIdx},  //  5
    {"BazWojew",  same,  no,  0, kBazWojewConv, kBazWojewIdx},  //  6  same (4)
    {"BazGmin",   same,  no,  0, kBazGminConv, kBazGminIdx},    //  7  same (4)
    {"Prawa",     same,  no,  0, kPrawaConv, kPrawaIdx},        //  8  same (4)
    {"PZdarzen",  same,  no,  0, kPZdarzenConv, kPZdarzenIdx},  //  9  same (4)
    {"RodzUmow",  same,  no,  0, kRodzUmowConv, kRodzUmowIdx},  // 10  same (4)
    {"bazzus",    15,    no,  0, kBazzusConv, kBazzusIdx},      // 11
    {"zestaw",    same,  no,  0, kZestawConv, kZestawIdx},      // 12  same (15)
    {"dokum",     same,  no,  0, kDokumConv, kDokumIdx},        // 13  same (15)
    {"kasych",    same,  no,  0, kKasychConv, kKasychIdx},      // 14  same (15)
    {"zawody",    same,  no,  0, kZawodyConv, kZawodyIdx},      // 15  same (15)
    {"praszcze",  same,  no,  0, kPraszczeConv, kPraszczeIdx},  // 16  same (15)
    {"tytub",     same,  no,  0, kTytubConv, kTytubIdx},        // 17  same (15)
    {"niezdol",   same,  no,  0, kNiezdolConv, kNiezdolIdx},    // 18  same (15)
};
static_assert(std::size(kOfficeTables) == 18);

}  // namespace

std::span<const TableSpec> officeTables() { return kOfficeTables; }

}  // namespace convert
