/*
 * Adds to an office from makeOffice the configuration tables konf and kolory, the index files of
 * the configuration tables, the help table with its index, the executable file and the two .mem
 * files. Each of these is written, skipped or removed according to InstallOptions. Each table is
 * made by creating an empty file, reopening it exclusively, appending blank records and filling
 * them. makePreviousInstallation takes options from previousOptions, builds a whole installation
 * with them and adds the utility, the declarations directory and the export directories of each
 * live firm. previousOutOfRange holds the firm-count limit that both it and the command line use.
 */
#include "tools/sample/installation.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "convert/driver_names.h"
#include "platform/fs/path.h"
#include "platform/table/dbf.h"
#include "tools/sample/office.h"
#include "tools/sample/polish.h"

namespace sample {
namespace {

namespace table = platform::table;

// Palette 1 in the numeric notation, palette 2 in letters.
constexpr std::string_view kPalettes[2][24] = {
    {"15/1", "15/1, 1/7", "14/1", "15/1, 1/7,,,15/1", "0/3", "0/3", "15/1", "15/1",
     "8/0", "0/7,15/1,,,0/7", "7/1", "0/3", "15/4", "15/1", "0/3", "0/3",
     "7/0", "0/7", "14/1", "10/1", "12/1", "11/1", "14/1", "15/2"},
    {"W+/N", "W/N, N/W", "GR+/B", "W/N, N/W,,,W/N", "N/BG", "N/W", "W/N", "W+/N",
     "N+/N", "N/W,W+/B,,,N/W", "W/N", "N/W", "W+/R", "W/B", "N/BG", "N/W",
     "G+/N", "R+/N", "BG+/N", "RB/N", "GR/N", "B+/W", "GR+/B", "W*/B"},
};

// Width of each of the 24 KOLOR character fields in kolory.
constexpr int kColourWidth = 30;

// Help topics: number and text in tilde notation, lines ending in CR LF.
struct HelpRow {
  int nr;
  std::string_view text;
  bool deleted;
};
// Records follow array order, so number 5 precedes number 4 and the table order differs from that
// of the help index on NR; the row flagged deleted is written in full before being marked.
constexpr HelpRow kHelp[] = {
    {1, "Program modyfikuje dane p~lacowe.\r\nNaci~snij Esc, aby wr~oci~c.", false},
    {2, "Konwersja baz z Mazovii do Latin 2.\r\nWykonaj kopi~e danych przed rozpocz~eciem.", false},
    {3, "Stary tekst pomocy, usuni~ety.", true},
    {5, "Lista firm: numer, nazwa i adres ka~zdej firmy.\r\n\r\nPgUp PgDn - przegl~adanie.", false},
    {4, "Pomoc do wyboru miesi~aca.", false},
};

table::Field field(std::string_view name, char type, uint16_t length) {
  table::Field f;
  f.name = std::string(name);
  f.type = type;
  f.length = length;
  return f;
}

// std::filesystem::remove returns false rather than failing when a file is missing, so absent
// tables are fine.
void removeTable(const std::string& dir, const Options& o, std::string_view name) {
  std::filesystem::remove(pathIn(dir, o, std::string(name) + ".dbf"));
  std::filesystem::remove(pathIn(dir, o, std::string(name) + ".ntx"));
}

void writeKonf(const std::string& dir, const InstallOptions& opt) {
  const std::string name = pathIn(dir, opt.office, "konf.dbf");
  table::Table::create(name, {field("WSKAZNIK", 'N', 3), field("PALETA", 'N', 3)});
  auto t = table::Table::open(name, table::OpenMode::Exclusive);
  // Indicator 1 gets the chosen palette and indicator 2 the other: palette 2 gives the rows (1, 2)
  // and (2, 1).
  const int rows[][2] = {{1, opt.palette}, {2, opt.palette == 1 ? 2 : 1}};
  for (const auto& r : rows) {
    t->appendBlank();
    t->setNumber("WSKAZNIK", r[0]);
    t->setNumber("PALETA", r[1]);
  }
  t->close();
}

void writeKolory(const std::string& dir, const InstallOptions& opt) {
  const std::string name = pathIn(dir, opt.office, "kolory.dbf");
  std::vector<table::Field> fields = {field("WSKAZNIK", 'N', 3)};
  // WSKAZNIK is field 0 and KOLOR1 to KOLOR24 sit at positions 1 to 24, which the position-based
  // setters below rely on.
  for (int k = 1; k <= 24; ++k) fields.push_back(field("KOLOR" + std::to_string(k), 'C', kColourWidth));
  table::Table::create(name, fields);
  auto t = table::Table::open(name, table::OpenMode::Exclusive);
  // Palette 2 first: the table's record order is not the palette order.
  for (int p : {2, 1}) {
    t->appendBlank();
    t->setNumber(0, p);
    for (int k = 0; k < 24; ++k) t->setText(k + 1, kPalettes[p - 1][k]);
  }
  t->close();
}

void writeHelp(const std::string& dir, const InstallOptions& opt) {
  const std::string name = pathIn(dir, opt.office, "help.dbf");
  table::Table::create(name, {field("NR", 'N', 4), field("TRESC", 'M', 10)});
  auto t = table::Table::open(name, table::OpenMode::Exclusive);
  for (const HelpRow& r : kHelp) {
    t->appendBlank();
    t->setNumber("NR", r.nr);
    t->setText("TRESC", r.text);
    // Marked after its text is set, so the deleted record still holds its number and text.
    if (r.deleted) t->markDeleted();
  }
  t->close();
}

void writeExecutable(const std::string& dir, const InstallOptions& opt) {
  std::string_view exe;
  switch (opt.executable) {
    case Executable::Dorva1: exe = "dorva1.exe"; break;
    case Executable::Dorva32: exe = "dorva32.exe"; break;
    // With no executable, no file is written at all.
    case Executable::None: return;
  }
  std::ofstream out(pathIn(dir, opt.office, exe), std::ios::binary);
  out << "MZ sample payroll program (stand-in)\r\n";
}

void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  // The stream is checked after writing, so a file that cannot be opened or written raises
  // std::runtime_error.
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

namespace {

constexpr int kPreviousExtraFirms = 2;
constexpr const CountRange& kFirmsRange = kCountRanges[0];
// Ensures that the first row of kCountRanges is the firms count, whose maximum and option name the
// check below uses.
static_assert(kFirmsRange.count == &Options::firms);

}  // namespace

std::string previousOutOfRange(const InstallOptions& forNew) {
  if (std::string bad = countOutOfRange(forNew.office); !bad.empty()) return bad;
  // The general count checks come first, then room for two more firms: with a maximum of 998, 996
  // firms pass and 997 fail with the message ending "(0 to 996)".
  if (forNew.office.firms + kPreviousExtraFirms <= kFirmsRange.max) return {};
  return std::string(kFirmsRange.option) + " " + std::to_string(forNew.office.firms) +
         " is out of range with --previous (0 to " + std::to_string(kFirmsRange.max - kPreviousExtraFirms) + ")";
}

InstallOptions previousOptions(const InstallOptions& forNew) {
  if (std::string bad = previousOutOfRange(forNew); !bad.empty()) throw std::invalid_argument("sample office: " + bad);
  InstallOptions o = forNew;
  // The seed is derived from the new seed and a fixed label rather than reused.
  o.office.seed = mixSeed(forNew.office.seed, "previous installation");
  o.office.firms = forNew.office.firms + kPreviousExtraFirms;
  return o;
}

OfficePlan makePreviousInstallation(const std::string& dir, const InstallOptions& forNew) {
  const InstallOptions opt = previousOptions(forNew);
  OfficePlan plan = makeInstallation(dir, opt);
  const Options& o = opt.office;
  writeFile(pathIn(dir, o, "sulmo.exe"), "MZ sample utility (stand-in)\r\n");
  std::filesystem::create_directories(pathIn(dir, o, "SELIMO06"));
  for (const FirmPlan& firm : plan.firms) {
    if (firm.deleted) continue;
    std::string firmDir = convert::firmPrefix(firm.number);
    // firmPrefix ends in a backslash, which is dropped before the name is resolved under dir.
    firmDir.pop_back();  // the "\" at the end
    firmDir = pathIn(dir, o, firmDir);
    for (const ExportFile& e : kExportFiles) {
      const std::string sub = firmDir + "/" + std::string(e.directory);
      std::filesystem::create_directories(sub);
      writeFile(sub + "/" + fileName(o, std::string(e.file)),
                "Firma " + std::to_string(firm.number) + ": " + std::string(e.directory) + "\r\n");
    }
    // A directory nested in HOMEBANK, holding one file of its own.
    const std::string nested = firmDir + "/HOMEBANK/" + fileName(o, "archiwum");
    std::filesystem::create_directories(nested);
    writeFile(nested + "/" + fileName(o, "stare.txt"), "stare przelewy\r\n");
  }
  return plan;
}

const std::string_view* palette(int number) {
  // Returns the 24-entry row for palette 1 or 2, and nullptr for any other number.
  return number == 1 || number == 2 ? kPalettes[number - 1] : nullptr;
}

OfficePlan makeInstallation(const std::string& dir, const InstallOptions& opt) {
  const Options& o = opt.office;
  OfficePlan plan = makeOffice(dir, o);

  struct Config {
    bool wanted;
    std::string_view name;
    std::string_view key;
    void (*write)(const std::string&, const InstallOptions&);
  };
  // port has no writer because makeOffice wrote it; it is still removed when unwanted and indexed
  // on stacja when wanted.
  const Config configs[] = {
      {opt.konf, "konf", "wskaznik", writeKonf},
      {opt.kolory, "kolory", "wskaznik", writeKolory},
      {opt.port, "port", "stacja", nullptr},  // written with the office
  };
  for (const Config& c : configs) {
    if (!c.wanted) {
      removeTable(dir, o, c.name);
      continue;
    }
    if (c.write) c.write(dir, opt);
    // When configIndexes is off, no index is built, but an existing one is not removed either.
    if (opt.configIndexes)
      buildIndex(pathIn(dir, o, std::string(c.name) + ".dbf"), pathIn(dir, o, std::string(c.name) + ".ntx"), c.key);
  }
  // The help index on nr is built whenever help is wanted, independent of configIndexes.
  if (opt.help) {
    writeHelp(dir, opt);
    buildIndex(pathIn(dir, o, "help.dbf"), pathIn(dir, o, "help.ntx"), "nr");
  }
  writeExecutable(dir, opt);
  // The .mem files come last, with names passed through fileName for the office options.
  writeWersja(dir, opt.versionFile, opt.version, fileName(o, "wersja.mem"));
  writePolli(dir, opt.polli, fileName(o, "polli.mem"));
  return plan;
}

}  // namespace sample
