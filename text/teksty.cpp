/*
 * Builds the interface message table from a constant row list and keeps it in one function-local
 * static object, so every caller of TEKSTY() holds the same table. dektekst() overwrites that
 * object with a freshly built table. TEKSTY() builds it on demand while it is still empty. Rows
 * name their own slots, and the table, not the row list, decides what each slot number reads.
 */
#include "text/teksty.h"

#include <array>

namespace text {
namespace {

// The interface texts, in tilde notation, one slot a row. Slot 119 holds
// nothing; slot 5 ends with a blank; slots 31 and 38 hold the same text.
constexpr auto kRows = std::to_array<TextRow>({
    {  1, "Brak pomocy dla tej opcji"},
    {  2, "Powt~orz"},
    {  3, "Wyj~scie"},
    {  4, "Brak dost~epu do zbioru"},
    {  5, "Czy na pewno chcesz to skasowa~c? "},
    {  6, "Funkcja wymaga wy~l~acznego dost~epu do zbioru"},
    {  7, "Nie mog~e tego skasowa~c"},
    {  8, "Tak"},
    {  9, "Nie"},
    { 10, "Pomoc"},
    { 11, "Przerwanie wydruku przez ESC"},
    { 12, "Wyst~api~l b~l~ad drukarki"},
    { 13, "Nazwa zbioru"},
    { 14, "Przegl."},
    { 15, "Przyj~ecie zakresu"},
    { 16, "Litery"},
    { 17, "Wyb~or"},
    { 18, "Edycja"},
    { 19, "Dopisz"},
    { 20, "Wstaw"},
    { 21, "Kasuj"},
    { 22, "Szukaj"},
    { 23, "Programowanie sterownik~ow drukarek"},
    { 24, "Nazwa drukarki"},
    { 25, "Inicjacja"},
    { 26, "Druk zag~eszczony"},
    { 27, "Koniec zag~eszczenia"},
    { 28, "Litery pogrubione"},
    { 29, "Koniec pogrubienia"},
    { 30, "Wysuw strony"},
    { 31, "G~orny margines"},
    { 32, "Orientacja pionowa"},
    { 33, "Brak nazwy drukarki"},
    { 34, "Wyj~scie z zapisem"},
    { 35, "Wyj~scie bez zapisu"},
    { 36, "Drukarka"},
    { 37, "Szeroko~s~c wydruku"},
    { 38, "G~orny margines"},
    { 39, "Lewy margines"},
    { 40, "Czy wysuw strony po zako~nczeniu wydruku?"},
    { 41, "Zbiory transmisyjne znajduj~a si~e w katalogu"},
    { 42, "Ilo~s~c linii"},
    { 43, "na stronie"},
    { 44, "Czy dzieli~c wydruk na strony?"},
    { 45, "T"},
    { 46, "N"},
    { 47, "Czy zatrzymywa~c wydruk pomi~edzy stronami?"},
    { 48, "pustych na pocz~atku"},
    { 49, "S~lownik"},
    { 50, "Druk"},
    { 51, "na zbi~or"},
    { 52, "Zmiany"},
    { 53, "Zapis zmian"},
    { 54, "Ilo~s~c egzemplarzy"},
    { 55, "Strony"},
    { 56, "Pierwsza"},
    { 57, "Ostatnia"},
    { 58, "W~l~acz drukark~e!"},
    { 59, "Dopisa~c"},
    { 60, "Zast~api~c"},
    { 61, "Taki zbi~or ju~z istnieje"},
    { 62, "Z~la ~scie~zka lub nazwa zbioru"},
    { 63, "Drukuj~e..."},
    { 64, "Wydruk strony"},
    { 65, "Zapisuj~e..."},
    { 66, "Brak sterownika drukarki"},
    { 67, "Standard"},
    { 68, "Port"},
    { 69, "Drukarka nieokre~slona"},
    { 70, "Wyj~scie z programu"},
    { 71, "Wskazanie"},
    { 72, "Rezygnacja"},
    { 73, "Prosz~e czeka~c..."},
    { 74, "Nazwa"},
    { 75, "Czy rezygnujesz ze zmian"},
    { 76, "B~l~ad w zbiorach.;Wykonaj Porz~adki;i spr~obuj powt~orzy~c t~e operacj~e"},
    { 77, "Zbiory uszkodzone"},
    { 78, "Nast."},
    { 79, "Poprz."},
    { 80, "Orientacja pozioma"},
    { 81, "Poziomo"},
    { 82, "Pionowo"},
    { 83, "Szeroki"},
    { 84, "W~aski"},
    { 85, "Brak pomocy dla programu"},
    { 86, "Z~le parametry systemu"},
    { 87, "6 linii/cal"},
    { 88, "8 linii/cal"},
    { 89, "Okre~slenie, jakie drukarki s~a do~l~aczone do port~ow"},
    { 90, "Strona"},
    { 91, "Typ"},
    { 92, "KODY STERUJ~ACE"},
    { 93, "Druk 20 cpi"},
    { 94, "Ig~lowa"},
    { 95, "Wydruk"},
    { 96, "Laserowa/atramentowa"},
    { 97, "Powiel"},
    { 98, "Aktualna data"},
    { 99, "Stare has~lo"},
    {100, "Nowe has~lo"},
    {101, "Z~le has~lo!"},
    {102, "Czy chcesz zmieni~c has~lo?"},
    {103, "Podaj has~lo"},
    {104, "BADANIE HAS~LA"},
    {105, "Zatwierdzenie has~la"},
    {106, "Po zako~czeniu tej operacji wykonaj Porz~adki"},
    {107, "Nie skasowa~l si~e zbi~or"},
    {108, "Wolne miejsce na dysku"},
    {109, "bajt~ow"},
    {110, "Dost~epna pami~e~c operacyjna"},
    {111, "kbajt~ow"},
    {112, "z~l"},
    {113, "Nie poprawi~e tego sterownika!"},
    {114, "Za du~zo zbior~ow roboczych!"},
    {115, "Nast~epny"},
    {116, "Koniec wydruku"},
    {117, "Skok"},
    {118, "Brak papieru"},
    {120, "Zbiory transmisyjne umie~sci~c w katalogu"},
    {121, "Brak zbioru transmisyjnego w tym katalogu"},
    {122, "Odst~ep w pionie"},
    {123, "pomini~etych na pocz~atku"},
    {124, "Odst~ep w poziomie"},
    {125, "WstWgStan"},
});

// A function-local static, created on the first call whatever order other files initialise in. It
// starts with size 0 and stays that way until dektekst() fills it.
TextTable& table() {
  static TextTable teksty;
  return teksty;
}

}  // namespace

// Rows are placed by their own slot numbers, so the order of the list does not matter. Slot 119
// has no row, so it holds nothing rather than an empty text. A row numbered outside 1..125 would
// make TextTable::from throw out_of_range.
void dektekst() {
  // Refilled in place, so that a reference taken before a rebuild stays valid.
  table() = TextTable::from(kTekstySlots, kRows);
}

const TextTable& TEKSTY() {
  // Size 0 can only mean never built, since every build has 125 slots. So only the first read
  // builds, and later reads never rebuild or undo a dektekst() call.
  if (table().size() == 0) dektekst();
  // Callers keep a reference to this one static. For example, TEKSTY().has(119) is false while
  // TEKSTY().text(119) is the empty text, and text(31) equals text(38).
  return table();
}

}  // namespace text
