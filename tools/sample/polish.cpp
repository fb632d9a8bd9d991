/*
 * Turns the UTF-8 sample texts into their Mazovia and code page 852 bytes through one table of the
 * 18 Polish letters. It also holds the pools of source texts and the seeded generator that picks
 * from them. polish() decodes each code point with nextCodePoint, copies ASCII unchanged to both
 * outputs and looks every other code point up in kLetters, so each output has one byte per
 * character. Rng and mixSeed give each table and record its own reproducible stream of choices,
 * and pool() maps a Pool to its array.
 */
#include "tools/sample/polish.h"

#include <iterator>
#include <stdexcept>

namespace sample {
namespace {

// Unicode code point -> Mazovia byte, code page 852 byte, as the published
// code pages assign them.
struct Letter {
  char32_t code;
  unsigned char mazovia;
  unsigned char cp852;
  std::string_view utf8;
};

// Each entry maps one code point to one byte in each code page, which keeps the two outputs
// aligned byte for byte; utf8 is the same letter as written in this source.
constexpr Letter kLetters[] = {
    {U'Ą', 0x8F, 0xA4, "Ą"}, {U'Ć', 0x95, 0x8F, "Ć"}, {U'Ę', 0x90, 0xA8, "Ę"},
    {U'Ł', 0x9C, 0x9D, "Ł"}, {U'Ń', 0xA5, 0xE3, "Ń"}, {U'Ó', 0xA3, 0xE0, "Ó"},
    {U'Ś', 0x98, 0x97, "Ś"}, {U'Ź', 0xA0, 0x8D, "Ź"}, {U'Ż', 0xA1, 0xBD, "Ż"},
    {U'ą', 0x86, 0xA5, "ą"}, {U'ć', 0x8D, 0x86, "ć"}, {U'ę', 0x91, 0xA9, "ę"},
    {U'ł', 0x92, 0x88, "ł"}, {U'ń', 0xA4, 0xE4, "ń"}, {U'ó', 0xA2, 0xA2, "ó"},
    {U'ś', 0x9E, 0x98, "ś"}, {U'ź', 0xA6, 0xAB, "ź"}, {U'ż', 0xA7, 0xBE, "ż"},
};

// Holds the same letters in the same order as kLetters, upper case first; polishLetters returns
// this array.
constexpr std::string_view kLetterNames[] = {
    "Ą", "Ć", "Ę", "Ł", "Ń", "Ó", "Ś", "Ź", "Ż", "ą", "ć", "ę", "ł", "ń", "ó", "ś", "ź", "ż",
};

// Every pool entry must pass polish(), so it may hold only ASCII and the 18 letters, or building a
// record throws. The entries in capitals exercise the upper-case letters.
constexpr std::string_view kSurnames[] = {
    "Kowalski", "Nowak", "Wiśniewski", "Wójcik", "Kamińska", "Lewandowski",
    "Zieliński", "Szymańska", "Woźniak", "Dąbrowski", "Kozłowska", "Jankowski",
    "Mazur", "Wojciechowski", "Kwiatkowska", "Krawczyk", "Kaczmarek", "Piotrowski",
    "Grabowska", "Zając", "Pawłowski", "Michalski", "Król", "Wieczorek",
    "Jabłoński", "Wróbel", "Stępień", "Malinowska", "Górski", "Bąk", "Żak",
    "Ćwiklińska", "Śliwa", "Źrebiec", "Łukasik", "Gąsiorek", "Ślęzak-Żółtowska",
    "ŁOŚ", "ŻYWIEC", "ĆWIK", "Nowakowski", "Sikora",
};

constexpr std::string_view kFirstNames[] = {
    "Anna", "Małgorzata", "Józef", "Stanisław", "Łukasz", "Paweł", "Krzysztof",
    "Grażyna", "Jadwiga", "Bożena", "Elżbieta", "Jerzy", "Tomasz", "Michał",
    "Agnieszka", "Wojciech", "Zdzisław", "Władysław", "Halina", "Łucja",
    "Żaneta", "Ściborz", "Zbigniew", "Urszula", "Bartłomiej", "Jolanta",
};

constexpr std::string_view kPlaces[] = {
    "Łódź", "Kraków", "Gdańsk", "Wrocław", "Poznań", "Białystok", "Częstochowa",
    "Kielce", "Rzeszów", "Zielona Góra", "Świnoujście", "Żyrardów", "Ćmielów",
    "Oświęcim", "Łańcut", "Sieradz", "Jelenia Góra", "Końskie", "Źródła",
    "ŁÓDŹ", "GDAŃSK", "ŚWIĘTOCHŁOWICE", "Warszawa", "Bełchatów",
};

constexpr std::string_view kStreets[] = {
    "ul. Piękna 5", "ul. Źródlana 12", "al. Jerozolimskie 44", "ul. Żwirki i Wigury 3",
    "ul. Świętokrzyska 8/2", "ul. Łąkowa 17", "pl. Grunwaldzki 1", "ul. Ćwiklińskiej 4",
    "ul. Wólczańska 128", "ul. Piotrkowska 61 m. 7", "os. Różane 9", "ul. Ściegiennego 2",
    "ul. Ogrodowa 15", "ul. Kościuszki 22a",
};

constexpr std::string_view kRegions[] = {
    "mazowieckie", "łódzkie", "śląskie", "świętokrzyskie", "małopolskie",
    "dolnośląskie", "wielkopolskie", "warmińsko-mazurskie", "pomorskie",
    "lubuskie", "ŁÓDZKIE", "ŚLĄSKIE",
};

constexpr std::string_view kBanks[] = {
    "Bank Spółdzielczy w Łęczycy", "PKO BP II Oddział Łódź", "Bank Śląski S.A.",
    "Pekao S.A. I O/Gdańsk", "Bank Gospodarki Żywnościowej", "Mazowiecki Bank Regionalny",
    "Bank Zachodni O/Wrocław", "Kredyt Bank S.A. Końskie",
};

constexpr std::string_view kCompanies[] = {
    "Przedsiębiorstwo Handlowe \"Łania\" Sp. z o.o.", "Zakład Usług Leśnych Żubr",
    "Spółdzielnia Mleczarska Ślęza", "Piekarnia Józefa Gąsiorka",
    "Biuro Rachunkowe Ćma s.c.", "Hurtownia Źródło", "Drukarnia Ósemka",
    "Urząd Skarbowy Łódź-Bałuty", "ZUS Oddział w Częstochowie", "Sąd Rejonowy w Łodzi",
    "Fabryka Mebli Gięte Krzesła", "Usługi Remontowo-Budowlane Jaźń",
};

constexpr std::string_view kPhrases[] = {
    "Wynagrodzenie zasadnicze", "Dodatek stażowy", "Premia uznaniowa",
    "Zasiłek chorobowy", "Ekwiwalent za urlop", "Świadczenie urlopowe",
    "Nagroda jubileuszowa", "Potrącenie komornicze", "Składka zdrowotna",
    "Dział księgowości", "Wydział produkcji", "Magazyn główny", "Zarząd spółki",
    "Umowa o dzieło", "Przegląd techniczny urządzeń", "Tłumaczenie dokumentacji",
    "Szkolenie BHP", "Sprzątanie pomieszczeń", "Naprawa ogrodzenia",
    "Ubezpieczenie emerytalne", "Urlop macierzyński", "Dodatek za rozłąkę",
    "Zażółć gęślą jaźń", "ZAŻÓŁĆ GĘŚLĄ JAŹŃ", "Ćwiczenia z łączności",
    "Wyrób: półka dębowa", "Operacja: szlifowanie", "Źle naliczona składka",
};

constexpr std::string_view kJobs[] = {
    "Kierownik działu", "Główny księgowy", "Specjalista ds. kadr",
    "Pracownik gospodarczy", "Kierowca", "Spawacz", "Ślusarz", "Sprzedawca",
    "Magazynier", "Dyrektor", "Księgowa", "Sprzątaczka", "Stróż", "Tokarz",
};

// These are drawn for memo lines and for fields that poolFor sends to Pool::Sentence.
constexpr std::string_view kSentences[] = {
    "Pracownik zobowiązuje się wykonać pracę starannie i terminowo.",
    "Wynagrodzenie płatne jest przelewem na rachunek bankowy pracownika.",
    "Strony ustalają, że spory rozstrzygać będzie sąd właściwy dla siedziby pracodawcy.",
    "Zleceniobiorca oświadcza, że nie podlega ubezpieczeniom z innego tytułu.",
    "Kontrola wykazała uchybienia w ewidencji czasu pracy.",
    "Zalecenia pokontrolne zrealizowano w całości.",
    "Od niniejszego świadectwa pracy przysługuje odwołanie do sądu pracy.",
    "Zakres czynności: obsługa kasy, wystawianie faktur, rozliczenia gotówkowe.",
    "Zażółć gęślą jaźń. ZAŻÓŁĆ GĘŚLĄ JAŹŃ.",
    "Łączna długość umowy: dwanaście miesięcy, z możliwością przedłużenia.",
};

// Decodes one UTF-8 sequence at s[i] and moves i past it. The lead byte gives the number of
// continuation bytes, and 0x3F >> extra keeps its payload bits. For "ł", bytes C5 82: extra is 1,
// cp = 0xC5 & 0x1F = 5, then (5 << 6) | 0x02 = 0x142. A lone continuation byte as lead, or a
// sequence running past the end, throws.
uint32_t nextCodePoint(std::string_view s, size_t& i) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (extra < 0) throw std::invalid_argument("sample text is not UTF-8");
  uint32_t cp = b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    // Byte i + k must exist for every k up to extra, so the check is i + k >= size.
    if (i + k >= s.size()) throw std::invalid_argument("sample text is not UTF-8");
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  }
  i += extra + 1;
  return cp;
}

}  // namespace

// Reserving utf8.size() is enough for both outputs, because each character of one to four source
// bytes yields exactly one byte.
PolishText polish(std::string_view utf8) {
  PolishText out;
  out.mazovia.reserve(utf8.size());
  out.cp852.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    uint32_t cp = nextCodePoint(utf8, i);
    if (cp < 0x80) {
      out.mazovia += static_cast<char>(cp);
      out.cp852 += static_cast<char>(cp);
      continue;
    }
    const Letter* found = nullptr;
    // A linear scan of the 18 entries; each code point appears once, so at most one entry matches.
    for (const Letter& l : kLetters)
      if (l.code == cp) found = &l;
    // Any other non-ASCII character throws instead of being passed through.
    if (!found) throw std::invalid_argument("sample text holds a character outside the Polish letters");
    out.mazovia += static_cast<char>(found->mazovia);
    out.cp852 += static_cast<char>(found->cp852);
  }
  return out;
}

std::span<const std::string_view> polishLetters() { return kLetterNames; }

// Each call moves state_ on by a fixed step and scrambles the result. below() reduces this value
// modulo n.
uint64_t Rng::next() {
  // splitmix64
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Folds each byte of text into the seed with an xor and then a multiply, then runs one generator
// step so that nearby texts still give unrelated seeds. An empty text gives that step on the xored
// seed alone.
uint64_t mixSeed(uint64_t seed, std::string_view text) {
  uint64_t h = seed ^ 0xCBF29CE484222325ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001B3ull;
  }
  return Rng(h).next();
}

// Spreads the number with a multiply before the xor, so record indexes 0, 1, 2 of one table give
// unrelated streams. n = 0 leaves the seed itself to the generator step.
uint64_t mixSeed(uint64_t seed, uint64_t n) { return Rng(seed ^ (n * 0xD6E8FEB86659FD93ull)).next(); }

// The return after the switch only serves values outside the enum and falls back to the phrases.
std::span<const std::string_view> pool(Pool which) {
  switch (which) {
    case Pool::Surname: return kSurnames;
    case Pool::FirstName: return kFirstNames;
    case Pool::Place: return kPlaces;
    case Pool::Street: return kStreets;
    case Pool::Region: return kRegions;
    case Pool::Bank: return kBanks;
    case Pool::Company: return kCompanies;
    case Pool::Phrase: return kPhrases;
    case Pool::Job: return kJobs;
    case Pool::Sentence: return kSentences;
  }
  return kPhrases;
}

}  // namespace sample
