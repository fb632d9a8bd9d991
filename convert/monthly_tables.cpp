/*
 * Holds the monthly families as constant rows, each a family prefix with the text fields to
 * convert and the index files to rebuild, and hands them out through monthlyFamilies in conversion
 * order. monthCode builds the month part of a table name from a month record's MIESIAC, and
 * isMonthCode checks such a part, both for a month record and when the listing tells a family's
 * table from other files.
 */
#include "convert/monthly_tables.h"

#include <iterator>

namespace convert {
namespace {

// Short names that let the rows below read like the list they come from.
constexpr bool c = true;   // coded field (text code)
// A field marked c is decoded from its text code before its letters change and encoded again after
// (convertText); a field marked p has only its letters changed.
constexpr bool p = false;  // plain field

// 1 "skpl"
constexpr ConvField kSkplConv[] = {{"Nazwa", p}};
constexpr IndexSpec kSkplIdx[] = {
    {"skpl", "rodzaj"},
};

// 2 "stru"
constexpr ConvField kStruConv[] = {{"Nazwa", p}};
constexpr IndexSpec kStruIdx[] = {
    {"stru", "nr"},
};

// 3 "lum"
constexpr ConvField kLumConv[] = {{"Nazwisko", c}, {"Imiona", c}, {"Imie2", c}};
// Index file names get the firm prefix before and the month code after: for "pu1" in dorv3 and
// month 0712 the file is dorv3\pu10712.
constexpr IndexSpec kLumIdx[] = {
    {"lum", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"pu1", "left(str(nrdorv,3),1)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"pu2", "left(str(nrdorv,3),2)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"pu3", "str(nrdorv,3)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"wum", "wskaznik"},
};

// 4 "lfi"
constexpr ConvField kLfiConv[] = {{"Nazwisko", c}, {"Imiona", c}, {"Imie2", c}};
constexpr IndexSpec kLfiIdx[] = {
    {"lfi", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"pf1", "left(str(nrdorv,3),1)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"pf2", "left(str(nrdorv,3),2)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"pf3", "str(nrdorv,3)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"wfi", "wskaznik"},
};

// 5 "zal"
constexpr ConvField kZalConv[] = {{"Nazwisko", c}, {"Imiona", c}};
constexpr IndexSpec kZalIdx[] = {
    {"zal",  "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"zal1", "left(str(nrdorv,3),1)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"zal2", "left(str(nrdorv,3),2)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"zal3", "str(nrdorv,3)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"wzal", "wskaznik"},
};

// 6 "za"
constexpr ConvField kZaConv[] = {
    {"Nazwisko", c}, {"Imiona", c}, {"Imie2", c}, {"Stanow", c},
};
// "za" is also how "zal" begins: "zal0712" is not taken as a za table only because "l071" after
// "za" is no month code.
constexpr IndexSpec kZaIdx[] = {
    {"za",  "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"za1", "left(str(nrdorv,3),1)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"za2", "left(str(nrdorv,3),2)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"za3", "str(nrdorv,3)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"wza", "osoba"},
};

// 7 "rn"
constexpr ConvField kRnConv[] = {
    {"Nazwisko", c}, {"Imiona", c}, {"Imie2", c}, {"Stanow", c},
};
constexpr IndexSpec kRnIdx[] = {
    {"rn",  "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"rnw", "osoba"},
};

// 8 "dwd"
constexpr ConvField kDwdConv[] = {
    {"Nazwisko", c}, {"Imiona", c}, {"Imie2", c}, {"Stanow", c},
};
// These key expressions differ from the other families' only in letter case; each is passed on
// exactly as written.
constexpr IndexSpec kDwdIdx[] = {
    {"dwd",  "DuzeP(Nazwisko)+DuzeP(Imiona)+DToC(DataUr)"},
    {"dwd1", "Left(Str(NrDorv,3),1)+DuzeP(Nazwisko)+DuzeP(Imiona)+DToC(DataUr)"},
    {"dwd2", "Left(Str(NrDorv,3),2)+DuzeP(Nazwisko)+DuzeP(Imiona)+DToC(DataUr)"},
    {"dwd3", "Str(NrDorv,3)+DuzeP(Nazwisko)+DuzeP(Imiona)+DToC(DataUr)"},
    {"wdwd", "Osoba"},
};

// 9 "eldo"
constexpr ConvField kEldoConv[] = {
    {"Nazwisko", c}, {"Imiona", c}, {"Imie2", c},
};
constexpr IndexSpec kEldoIdx[] = {
    {"eldo", "str(wskaznik,3) + duzep(nazwisko)+duzep(imiona) + dtoc(dataur)"},
    {"pd1",  "str(wskaznik,3) + left(str(nrdorv,3),1)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"pd2",  "str(wskaznik,3) + left(str(nrdorv,3),2)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"pd3",  "str(wskaznik,3) + str(nrdorv,3)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"wd",   "osoba"},
};

// 10 "wsp1"
constexpr ConvField kWsp1Conv[] = {
    {"Nazwisko", c}, {"Imiona", c}, {"Imie2", c},
};
constexpr IndexSpec kWsp1Idx[] = {
    {"wsp1", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"osp1", "osoba"},
};

// 11 "wsp2"
constexpr ConvField kWsp2Conv[] = {
    {"Nazwisko", c}, {"Imiona", c}, {"Imie2", c},
};
constexpr IndexSpec kWsp2Idx[] = {
    {"wsp2", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"osp2", "osoba"},
};

// 12 "akos"
constexpr ConvField kAkosConv[] = {
    {"Nazwisko", c}, {"Imiona", c}, {"Imie2", c},
};
constexpr IndexSpec kAkosIdx[] = {
    {"akos", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
};

// 13 "akop"
constexpr ConvField kAkopConv[] = {{"Wyrob", c}};
constexpr IndexSpec kAkopIdx[] = {
    {"akop", "str(osoba,6)"},
};

// 14 "lzas"
constexpr ConvField kLzasConv[] = {
    {"Nazwisko", c}, {"Imiona", c}, {"Imie2", c},
};
constexpr IndexSpec kLzasIdx[] = {
    {"lzas", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur) + upper(rodzaj)"},
    {"ozas", "osoba"},
    {"rzas", "rodzaj + str(osoba,6)"},
};

// The list itself: family prefix, conversion list, index files (by their
// prefixes), in the order of conversion.
constexpr MonthlyFamily kMonthlyFamilies[] = {
    {"skpl", kSkplConv, kSkplIdx},        //  1
    {"stru", kStruConv, kStruIdx},        //  2
    {"lum",  kLumConv, kLumIdx},          //  3
    {"lfi",  kLfiConv, kLfiIdx},          //  4
    {"zal",  kZalConv, kZalIdx},          //  5
    {"za",   kZaConv, kZaIdx},            //  6
    {"rn",   kRnConv, kRnIdx},            //  7
    {"dwd",  kDwdConv, kDwdIdx},          //  8
    {"eldo", kEldoConv, kEldoIdx},        //  9
    {"wsp1", kWsp1Conv, kWsp1Idx},        // 10
    {"wsp2", kWsp2Conv, kWsp2Idx},        // 11
    {"akos", kAkosConv, kAkosIdx},        // 12
    {"akop", kAkopConv, kAkopIdx},        // 13
    {"lzas", kLzasConv, kLzasIdx},        // 14
};
// Keeps the row count in step with the count the header gives.
static_assert(std::size(kMonthlyFamilies) == 14);

}  // namespace

// The span points into the static array, so it stays valid for the whole program.
std::span<const MonthlyFamily> monthlyFamilies() { return kMonthlyFamilies; }

std::string monthCode(std::string_view miesiac) {
  // Trace: "07/12" gives yy "07" and mm "12", so "0712"; an empty MIESIAC gives "".
  const std::string_view yy = miesiac.substr(0, 2);
  // A MIESIAC of two or three characters makes the two pairs overlap ("071" gives "0771"), and one
  // of a single character is used twice ("7" gives "77"); isMonthCode then decides whether the
  // result names a table.
  const std::string_view mm = miesiac.size() >= 2 ? miesiac.substr(miesiac.size() - 2) : miesiac;
  return std::string(yy) + std::string(mm);
}

bool isMonthCode(std::string_view code) {
  // Only four characters pass, so a code cut short or padded with blanks is refused.
  if (code.size() != 4) return false;
  // This c is the loop's character and hides the coded-field constant c for the length of the
  // loop.
  for (char c : code)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace convert
