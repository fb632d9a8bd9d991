/*
 * Packs and reindexes every table in the catalogue, in catalogue order. takeStep handles one
 * table: it builds the file name from the prefix and month code, tests that the file exists, opens
 * it exclusively, packs it, builds its index files and usually closes it. indeks runs the office
 * and firm steps in the current work area and keeps the month list open in its own work area. For
 * each month-list record it runs every monthly family in another work area, using that record's
 * MIESIAC code. underWaitBox runs indeks beneath a wait box and shows any failure message; ind
 * asks a question first, ind1 does not.
 */
#include "maintenance/indeks.h"

#include <string>

#include "maintenance/help.h"
#include "platform/fs/path.h"
#include "platform/table/workarea.h"
#include "screen/alert.h"
#include "screen/layout.h"
#include "screen/open.h"
#include "screen/window.h"
#include "screen/work_areas.h"
#include "text/teksty.h"
#include "text/tekstyp.h"
#include "text/tilde.h"

namespace maintenance {

namespace {

namespace table = platform::table;
using enum Where;
using enum IfMissing;

// The catalogue: step, table, where it lies, what a missing file means, and
// its index files with their key texts in build order. The key texts are
// stored exactly as written here, blanks and letter case included.
const CatalogueStep kCatalogue[] = {
    {1, "Prawa", Office, Required, {{"Prawa", "DuzeP(Nazwisko)+DuzeP(Imie)"}}},
    {2, "PZdarzen", Office, Required,
     {{"PZdID", "IdZdarz"},
      {"PZdNazwa", "Nazwa"}}},
    {3, "PZdarzDt", Firm, Required,
     {{"PZdIdZ", "IdZdarz"},
      {"PZdIdP", "IdPrac"}}},
    {4, "Kontrole", Firm, Required, {{"Kontrole", "DToS(DataOd)"}}},
    {5, "BazWojew", Office, Required, {{"BazWojew", "Upper(Wojew)"}}},
    {6, "BazGmin", Office, Required, {{"BazGmin", "Upper(Gmina)"}}},
    {7, "SwiadPrc", Firm, Required, {{"SwiadPrc", "osoba"}}},
    {8, "UmowyPrc", Firm, Required, {{"UmowyPrc", "osoba"}}},
    {9, "baza", Firm, Required,
     {{"baza", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"dorv1", "left(str(nrdorv,3),1)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"dorv2", "left(str(nrdorv,3),2)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"dorv3", "str(nrdorv,3)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"dorvakt", "upper(nrakt)"},
      {"bazaum", "str(zatrud,1)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"dorv1um", "str(zatrud,1)+left(str(nrdorv,3),1)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"dorv2um", "str(zatrud,1)+left(str(nrdorv,3),2)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"dorv3um", "str(zatrud,1)+str(nrdorv,3)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"bazawsk", "wskaznik"}}},
    {10, "rodziny", Firm, Required, {{"rodziny", "(str(osoba,6) + dtos(dataur))"}}},
    {11, "RRP", Firm, Required, {{"RRP", "(Rok + Str(Osoba,6))"}}},
    {12, "help", Office, Required, {{"help", "nr"}}},
    {13, "zestaw", Office, Required, {{"zestaw", "duzep(nazwa)"}}},
    {14, "warz", Office, Required, {{"warz", "str(zestaw,4) + str(wskaznik,4)"}}},
    {15, "polaz", Office, Required, {{"polaz", "str(zestaw,4) + str(wskaznik,4)"}}},
    {16, "warunki", Office, Required,
     {{"warunki", "wskaznik"},
      {"warunkin", "upper(nazwa)"}}},
    {17, "pola", Office, Required,
     {{"pola", "wskaznik"},
      {"polan", "upper(nazwa)"}}},
    {18, "dokum", Office, Required, {{"dokum", "duzep(nazwa)"}}},
    {19, "bazskarb", Office, Required,
     {{"nskarb", "wskaznik"},
      {"bazskarb", "duzep(nazwa)"}}},
    {20, "banki", Office, Required,
     {{"kbanki", "duzep(konto)"},
      {"banki", "duzep(nazwa)"}}},
    {21, "bazzus", Office, NoTest, {{"bazzus", "kod"}}},
    {22, "kasych", Office, NoTest,
     {{"wkasych", "wskaznik"},
      {"kasych", "duzep(nazwa)"}}},
    {23, "zawody", Office, NoTest,
     {{"wzawody", "wskaznik"},
      {"zawody", "duzep(nazwa)"}}},
    {24, "praszcze", Office, NoTest,
     {{"wpraszcz", "wskaznik"},
      {"praszcze", "duzep(nazwa)"}}},
    {25, "tytub", Office, NoTest,
     {{"wtytub", "wskaznik"},
      {"tytub", "outkodp(kod)"}}},
    {26, "niezdol", Office, NoTest,
     {{"wniezdol", "wskaznik"},
      {"niezdol", "duzep(nazwa)"}}},
    {27, "ster_dru", Office, Required, {{"ster_dru", "upper(nazwa)"}}},
    {28, "port", Office, Required, {{"port", "stacja"}}},
    {29, "struktur", Firm, Required, {{"struktur", "nr"}}},
    {30, "k_wydruk", Firm, Required, {{"k_wydruk", "str(stacja,3) + str(wydruk,3)"}}},
    {31, "bazza", Office, Required,
     {{"bazza", "nr"},
      {"nazzak", "duzep(nazwa)"}}},
    {32, "skladpla", Firm, Required, {{"skladpla", "rodzaj"}}},
    {33, "p_liczby", Firm, Required, {{"p_liczby", "nr"}}},
    {34, "sta_slow", Firm, Required, {{"sta_slow", "str(grupa,6) + duzep(nazwa)"}}},
    {35, "grs_slow", Firm, Required,
     {{"grs_slow", "duzep(nazwa)"},
      {"w_grs", "wskaznik"}}},
    {36, "konf", Office, Required, {{"konf", "wskaznik"}}},
    {37, "kolory", Office, Required, {{"kolory", "wskaznik"}}},
    {38, "ldodat", Firm, Required,
     {{"ldodat", "miesiac + str(numer,3)"},
      {"wdodat", "miesiac + str(wskaznik,3)"},
      {"ddodat", "DToS(DataWyp) + Str(Wskaznik,3)"}}},
    {39, "pit4", Firm, Required, {{"pit4", "miesiac"}}},
    {40, "pit4R", Firm, Required, {{"pit4R", "Rok"}}},
    {41, "pit8A", Firm, Required, {{"pit8A", "miesiac"}}},
    {42, "pit8AR", Firm, Required, {{"pit8AR", "Rok"}}},
    {43, "pit11", Firm, Required, {{"pit11", "miesiac + str(osoba,6)"}}},
    {44, "pit8b", Firm, Required, {{"pit8b", "miesiac + str(osoba,6)"}}},
    {45, "pit40", Firm, Required, {{"pit40", "Miesiac + str(osoba,6)"}}},
    {46, "IFT1", Firm, Required, {{"IFT1", "Rok + str(osoba,6)"}}},
    {47, "zusirb", Firm, Required, {{"zusirb", "rok"}}},
    {48, "wypzus", Firm, Required,
     {{"wypzus", "dtos(data)"},
      {"wypzusw", "wskaznik"},
      {"wypzusn", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"}}},
    {49, "zlecone", Firm, Required,
     {{"zlecone", "dtos(dataum)+str(rok,4) + str(numer,6)"},
      {"wypzle", "dtos(datawyp)+str(rok,4) + str(numer,6)"},
      {"nazzle", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)+str(rok,4) + str(numer,6)"},
      {"oszle", "str(osoba,6) + dtos(datawyp)"},
      {"nrzle", "str(rok,4) + str(numer,6)"},
      {"ospoczzl", "str(osoba,6) + dtos(datapocz)"},
      {"ZlecId", "IdUmowy"}}},
    {50, "dziela", Firm, Required,
     {{"dziela", "dtos(dataum)+str(rok,4) + str(numer,6)"},
      {"wypdz", "dtos(datawyp)+str(rok,4) + str(numer,6)"},
      {"nazdz", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)+str(rok,4) + str(numer,6)"},
      {"osdz", "str(osoba,6) + dtos(datawyp)"},
      {"nrdz", "str(rok,4) + str(numer,6)"},
      {"ospoczdz", "str(osoba,6) + dtos(datapocz)"},
      {"DzielaId", "IdUmowy"}}},
    {51, "WypZlec", Firm, Required,
     {{"WypZlId", "Str(IdUmowy,6) + DToS(DataWyp)"},
      {"WypZlOs", "Str(Osoba,6) + DToS(DataWyp)"},
      {"WypZlDt", "DToS(DataWyp)"}}},
    {52, "WypDziel", Firm, Required,
     {{"WypDzId", "Str(IdUmowy,6) + DToS(DataWyp)"},
      {"WypDzOs", "Str(Osoba,6) + DToS(DataWyp)"},
      {"WypDzDt", "DToS(DataWyp)"}}},
    {53, "ParKonZl", Firm, Required, {{"ParKonZl", "DuzeP(Tytul)"}}},
    {54, "ParKonDz", Firm, Required, {{"ParKonDz", "DuzeP(Tytul)"}}},
    {55, "temzlec", Firm, Required, {{"temzlec", "duzep(zadanie1)"}}},
    {56, "temdziel", Firm, Required, {{"temdziel", "duzep(zadanie1)"}}},
    {57, "wyroby", Firm, Required,
     {{"wyroby", "duzep(nazwa)"},
      {"wyrnum", "numer"},
      {"wyrwsk", "wskaznik"}}},
    {58, "operacje", Firm, Required,
     {{"operacje", "str(wyrob,6) + duzep(nazwa)"},
      {"opnum", "str(wyrob,6) + str(numer,6)"},
      {"opwskaz", "wskaznik"}}},
    {59, "zwolnien", Firm, Required,
     {{"zwolnien", "rodzaj + str(osoba,6) + dtos(od)"},
      {"zwpocz", "dtos(od)"},
      {"zwos", "str(osoba,6) + dtos(od)"}}},
    {60, "wypzwol", Firm, Required,
     {{"wypzwol", "rodzaj + str(osoba,6) + dtos(od) + miesiac"},
      {"wzmies", "miesiac + str(osoba,6) + dtos(od)"}}},
    {61, "Pit8c", Firm, Required, {{"Pit8c", "Rok+Str(Osoba,6)"}}},
    {62, "Rp7", Firm, Required, {{"Rp7", "Osoba"}}},
    {63, "DatyRp7", Firm, Required, {{"DatyRp7", "Str(Osoba,6)+Kod+DToS(Od)"}}},
    {64, "SklRp7", Firm, Required, {{"SklRp7", "Str(Osoba,6)+Rok"}}},
    {65, "DatyZatr", Firm, Required, {{"DatyZatr", "Str(Osoba,6)+DToS(Od)"}}},
    {66, "SysPracy", Firm, Required,
     {{"SysPrId", "IdSysPrac"},
      {"SysPrNzw", "DuzeP(Nazwa)"}}},
    {67, "RodzUmow", Office, Required,
     {{"RodzUmId", "IdRodzUm"},
      {"RodzUmNz", "DuzeP(Nazwa)"}}},
    {68, "GodzPrac", Firm, Required,
     {{"GodzPrOs", "Str(Osoba,6)+Okres"},
      {"GodzPrNz", "DuzeP(Nazwisko)+DuzeP(Imiona)+Okres"},
      {"GodzPrOk", "Okres+Str(Osoba,6)"}}},
    {69, "miesiace", Firm, Required, {{"miesiace", "miesiac"}}},
    // The monthly families: KATBAZ + name + month code, for every month.
    {70, "stru", Monthly, Required, {{"stru", "nr"}}},
    {71, "skpl", Monthly, Required, {{"skpl", "rodzaj"}}},
    {72, "lum", Monthly, Optional,
     {{"lum", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"pu1", "left(str(nrdorv,3),1)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"pu2", "left(str(nrdorv,3),2)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"pu3", "str(nrdorv,3)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"wum", "wskaznik"}}},
    {73, "lfi", Monthly, Optional,
     {{"lfi", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"pf1", "left(str(nrdorv,3),1) +duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"pf2", "left(str(nrdorv,3),2) +duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"pf3", "str(nrdorv,3) +duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"wfi", "wskaznik"}}},
    {74, "zal", Monthly, Optional,
     {{"zal", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"zal1", "left(str(nrdorv,3),1) +duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"zal2", "left(str(nrdorv,3),2) +duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"zal3", "str(nrdorv,3) +duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"wzal", "wskaznik"}}},
    {75, "eldo", Monthly, Optional,
     {{"eldo", "str(wskaznik,3) + duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"pd1", "str(wskaznik,3) + left(str(nrdorv,3),1)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"pd2", "str(wskaznik,3) + left(str(nrdorv,3),2)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"pd3", "str(wskaznik,3) + str(nrdorv,3)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"wd", "osoba"}}},
    {76, "akos", Monthly, Optional, {{"akos", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"}}},
    {77, "akop", Monthly, Optional, {{"akop", "str(osoba,6)"}}},
    {78, "za", Monthly, Optional,
     {{"za", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"za1", "left(str(nrdorv,3),1) +duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"za2", "left(str(nrdorv,3),2) +duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"za3", "str(nrdorv,3) +duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"wza", "osoba"}}},
    {79, "wsp1", Monthly, Optional,
     {{"wsp1", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"osp1", "osoba"}}},
    {80, "wsp2", Monthly, Optional,
     {{"wsp2", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"osp2", "osoba"}}},
    {81, "lzas", Monthly, Optional,
     {{"lzas", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur) + upper(rodzaj)"},
      {"ozas", "osoba"},
      {"rzas", "rodzaj + str(osoba,6)"}}},
    {82, "rn", Monthly, Optional,
     {{"rn", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"rnw", "osoba"}}},
    {83, "dwd", Monthly, Optional,
     {{"dwd", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"dwd1", "left(str(nrdorv,3),1)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"dwd2", "left(str(nrdorv,3),2)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"dwd3", "str(nrdorv,3)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
      {"wdwd", "osoba"}}},
};

// Number of the month-list step. The first loop of indeks stops at the first entry whose number
// reaches this value, so the catalogue needs such an entry, and every entry after it is treated as
// a monthly family.
constexpr int kMonthListStep = 69;
// Help topic put into NR_HELPU while IND's question is up, so help1 shows this topic when Help is
// chosen.
constexpr int kHelpTopic = 12;

// TEKSTYP slots.
constexpr int kRestoreBackup = 129;  // TEKSTYP: "Zbiory zosta~ly uszkodzone;..."
// IND's message for an open that was refused; IND1 shows the TEKSTY error text in its place.
constexpr int kCleanupStopped = 130; // TEKSTYP: "Porz~adki przerwane"

// How one step ended.
enum class StepResult { Done, Missing, Refused };

// Takes one step of the catalogue: presence test, exclusive open, pack and
// index builds, and (unless `keepOpen`) close. `prefix` is KATBAZ for firm
// and monthly tables, `month` the month code of a monthly family.
StepResult takeStep(const CatalogueStep& s, const std::string& prefix, const std::string& month, bool keepOpen) {
  // Office tables take no directory; firm and monthly tables take KATBAZ. With KATBAZ "dorv3\",
  // step 7 names "dorv3\SwiadPrc", step 70 with month code m names "dorv3\stru" followed by m, and
  // step 12 is just "help".
  const std::string dir = s.where == Office ? std::string() : prefix;
  const std::string name = dir + std::string(s.table) + month;
  // NoTest steps skip the presence test and go straight to the open; Required and Optional steps
  // look for name + ".dbf".
  if (s.ifMissing != NoTest && !platform::fs::isFile(name + ".dbf")) {
    // A missing optional file counts as done: nothing is opened and the caller moves on to the
    // next step.
    if (s.ifMissing == Optional) return StepResult::Done;
    screen::alert("Brak zbioru: " + name + ".dbf");
    // resultOf turns Missing into -1, so indeks stops and underWaitBox shows the restore-backup
    // text.
    return StepResult::Missing;
  }
  // A failed open is reported as Refused, which resultOf turns into 0.
  if (!screen::otworz(name, name, screen::kExclusive, screen::kRetrySeconds)) return StepResult::Refused;
  table::Table& t = table::current();
  // Packing comes before the builds, so each index is built over the packed records.
  t.pack();
  // Each index file gets the same directory and month code as its table. The files are built in
  // catalogue order, with their key texts passed on unchanged.
  for (const IndexFile& x : s.indexes) t.buildIndex(dir + std::string(x.name) + month, x.key);
  // Only step 69 passes keepOpen, so the month list stays open while the loop walks its records.
  if (!keepOpen) table::closeArea();
  return StepResult::Done;
}

// Called only for a result other than Done, so 0 here always means Refused.
int resultOf(StepResult r) { return r == StepResult::Missing ? -1 : 0; }

// The steps of IND1 and of IND after its question: INDEKS under the wait
// box, then the message for a failure over the still open wait box.
int underWaitBox(int refusedText, const text::TextTable& refusedTable) {
  // The window current on entry; it is made current again once the wait box is closed.
  const int previous = screen::wselect();
  const int box = screen::czekaj(text::polek(text::TEKSTY().text(text::kTekstyPleaseWait)));
  // The result is 1 when every step was done, -1 for a missing required table and 0 for a refused
  // open. Only 1 passes without a message; the messages appear over the still open wait box.
  const int result = indeks();
  if (result == -1) screen::walert(text::polek(text::TEKSTYP().text(kRestoreBackup)));
  if (result == 0) screen::walert(text::polek(refusedTable.text(refusedText)));
  // The wait box is made current again before wclose, and the window that was current on entry is
  // restored last.
  screen::wselect(box);
  screen::wclose();
  screen::wselect(previous);
  return result;
}

}  // namespace

std::span<const CatalogueStep> indexCatalogue() { return kCatalogue; }

int indeks() {
  // Restores the work area that was current at the call on every return, early failure returns
  // included.
  table::AreaGuard guard;
  // Every table is closed first. Work area 1 is then current, and steps 1 to 68 open and close
  // their tables there.
  table::closeAll();  // and work area 1 is current
  const std::string prefix = screen::layout().katbaz;
  const std::span<const CatalogueStep> steps = kCatalogue;

  // Steps 1 to 68, one table at a time in the current work area.
  size_t i = 0;
  // Steps are numbered in ascending order, so this loop ends with i on step 69 (array index 68).
  // Any failure returns at once with resultOf's code.
  for (; steps[i].step < kMonthListStep; ++i)
    if (StepResult r = takeStep(steps[i], prefix, "", false); r != StepResult::Done) return resultOf(r);

  // Step 69: the month list, left open on its new index.
  table::selectArea(screen::kMonthListArea);
  // A failure at the month list returns before the month loop starts.
  if (StepResult r = takeStep(steps[i], prefix, "", true); r != StepResult::Done) return resultOf(r);
  // Every entry after step 69, that is steps 70 to 83.
  const std::span<const CatalogueStep> families = steps.subspan(i + 1);

  // The month list's work area is current at the top of each pass, so MIESIAC is read from the
  // month list's current record.
  while (!table::areaTable(screen::kMonthListArea)->eof()) {
    const std::string month = table::current().text("MIESIAC");
    // Monthly tables open and close in their own work area, which leaves the month list and its
    // record position untouched.
    table::selectArea(screen::kReindexMonthlyArea);
    // A failure here returns with the month list still open in its work area.
    for (const CatalogueStep& family : families)
      if (StepResult r = takeStep(family, prefix, month, false); r != StepResult::Done) return resultOf(r);
    table::selectArea(screen::kMonthListArea);
    // Moves to the next month; the loop ends at the month list's end of file.
    table::current().skip(1);
  }
  // The month list, kept open since step 69, is made current and closed.
  table::selectArea(screen::kMonthListArea);
  table::closeArea();
  return 1;
}

void ind() {
  screen::Layout& layout = screen::layout();
  // NR_HELPU is saved and set to topic 12 for the question, then restored whatever the answer.
  const int savedTopic = layout.nrHelpu;
  layout.nrHelpu = kHelpTopic;
  const text::TextTable& t = text::TEKSTY();
  for (;;) {
    // The answer is the button's number: 1 for O.k., 2 for Exit, 3 for Help.
    int choice = screen::walert(text::polek(t.text(text::kTekstyNeedsExclusive)),
                                {"O.k.", text::polek(t.text(text::kTekstyExit)), t.text(text::kTekstyHelp)});
    // Help shows topic 12 and then asks the same question again.
    if (choice == 3) {
      help1();
      continue;
    }
    // O.k. runs INDEKS; its result is dropped because underWaitBox has already shown any failure.
    // Exit, or any other answer, leaves without reindexing.
    if (choice == 1) underWaitBox(kCleanupStopped, text::TEKSTYP());
    break;
  }
  layout.nrHelpu = savedTopic;
}

// Runs like IND's O.k. branch but without the question, uses the TEKSTY error text for a refused
// open, and hands INDEKS's result back to the caller.
int ind1() { return underWaitBox(text::kTekstyErrorInFiles, text::TEKSTY()); }

}  // namespace maintenance
