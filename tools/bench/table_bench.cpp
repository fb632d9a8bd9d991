// Times the table engine against the cost of copying the table file.
//
// Every table of an office goes through one record pass and one index
// rebuild, so both should cost about what copying the file costs. This
// program generates a name table (about 40 fields, a 119-byte record, coded
// Polish names, dates) in a temporary directory and measures:
//
//   (a) the record pass: open exclusive, go top, for each record read three
//       text fields and write them back changed, commit, close;
//   (b) building the name index "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)";
//   (c) copying the table file with plain buffered read() and write() calls.
//
// Each is run several times and the median printed, with (a)/(c) and
// (b)/(c). Goals: (a)/(c) at most 2, (b)/(c) at most 3. The fastest run of
// each is printed too: on a machine shared with other work it varies less
// than the median, which helps when comparing two builds.
//
//   table-bench [records [runs [which [dir]]]]
//
// Defaults: 200000 records, 5 runs, "abc" (which of the three to run; a
// single letter is handy under a profiler), a new temporary directory that
// is removed at the end. A directory given is left with the files in it.
// The generated table is copied once before the runs, so that (b) and (c)
// read a file laid out by plain large writes like the one (a) works on; a
// "g" among the letters keeps the file as the engine generated it.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/table/dbf.h"
#include "platform/table/key_expr.h"
#include "platform/table/value.h"
#include "text/key_functions.h"
#include "text/textcode.h"

namespace {

namespace table = platform::table;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kKeyText = "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)";

// A small fixed generator, so every run builds the same table.
struct Rng {
  uint64_t s;
  uint32_t below(uint32_t n) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint32_t>(s % n);
  }
};

// UTF-8 Polish text to code page 852 bytes (ASCII and the 18 Polish letters).
std::string cp852(std::string_view utf8) {
  static const struct {
    std::string_view u;
    char c;
  } kLetters[] = {
      {"Ą", '\xA4'}, {"Ć", '\x8F'}, {"Ę", '\xA8'}, {"Ł", '\x9D'}, {"Ń", '\xE3'}, {"Ó", '\xE0'},
      {"Ś", '\x97'}, {"Ź", '\x8D'}, {"Ż", '\xBD'}, {"ą", '\xA5'}, {"ć", '\x86'}, {"ę", '\xA9'},
      {"ł", '\x88'}, {"ń", '\xE4'}, {"ó", '\xA2'}, {"ś", '\x98'}, {"ź", '\xAB'}, {"ż", '\xBE'},
  };
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      out += utf8[i++];
      continue;
    }
    bool known = false;
    for (const auto& l : kLetters)
      if (utf8.substr(i, l.u.size()) == l.u) {
        out += l.c;
        i += l.u.size();
        known = true;
        break;
      }
    if (!known) {
      std::fprintf(stderr, "not a Polish letter in \"%.*s\"\n", static_cast<int>(utf8.size()), utf8.data());
      std::exit(2);
    }
  }
  return out;
}

// Stored text: code page 852 turned into the text code.
std::string coded(std::string_view utf8) {
  std::string plain = cp852(utf8);
  std::string out(plain.size(), ' ');
  text::inkodh(plain, 2, out.data());
  return out;
}

const char* const kSurnameStems[] = {
    "Nowak",   "Kowal",   "Wiśniew", "Wójci",   "Kowalczy", "Kamiń",   "Lewandow", "Zieliń",
    "Szymań",  "Woźniak", "Dąbrow",  "Kozłow",  "Jankow",   "Mazur",   "Wojciecho", "Kwiatkow",
    "Krawczy", "Kaczmar", "Piotrow", "Grabow",  "Zając",    "Pawłow",  "Michal",   "Król",
    "Wieczor", "Jabłoń",  "Wróbel",  "Nowakow", "Majew",    "Olszew",  "Stępień",  "Malinow",
    "Jaworsk", "Adamczy", "Dudek",   "Nowic",   "Pawlak",   "Górs",    "Witkow",   "Walczak",
    "Sikor",   "Baran",   "Rutkow",  "Michalak", "Szewczy", "Ostrow",  "Tomaszew", "Pietrzak",
    "Marciniak", "Wróblew", "Zalew",  "Jakubow", "Jasińs",   "Zawadz",  "Sadowsk",  "Bąkow",
    "Chmiel",  "Włodar",  "Borkow",  "Czarnec", "Sawick",   "Sokołow", "Urbań",    "Kubiak",
    "Maciejew", "Szczepań", "Kucharsk", "Wilk",  "Kalinow",  "Lis",     "Mazurkie", "Wysock",
    "Adamsk",  "Kaźmierc", "Wasilew", "Sobczak", "Czerwiń",  "Andrzejew", "Cieślak", "Głowack",
};
const char* const kSurnameEnds[] = {"", "ski", "ska", "cki", "cka", "ak", "ek", "czyk", "ewicz", "owa"};
const char* const kFirstNames[] = {
    "Anna",   "Maria",     "Katarzyna", "Małgorzata", "Agnieszka", "Barbara", "Ewa",     "Krystyna",
    "Elżbieta", "Zofia",   "Teresa",    "Magdalena",  "Joanna",    "Janina",  "Monika",  "Danuta",
    "Jadwiga", "Aleksandra", "Halina",  "Irena",      "Piotr",     "Krzysztof", "Andrzej", "Tomasz",
    "Paweł",  "Jan",       "Michał",    "Marcin",     "Stanisław", "Jakub",   "Adam",    "Marek",
    "Łukasz", "Grzegorz",  "Mateusz",   "Wojciech",   "Mariusz",   "Dariusz", "Zbigniew", "Jerzy",
    "Józef",  "Ryszard",   "Tadeusz",   "Bożena",     "Grażyna",   "Jolanta", "Łucja",   "Żaneta",
};
const char* const kPlaces[] = {"Warszawa", "Kraków", "Łódź",   "Wrocław", "Poznań",   "Gdańsk",
                               "Szczecin", "Lublin", "Białystok", "Toruń", "Kielce",  "Rzeszów",
                               "Olsztyn",  "Opole",  "Zielona Góra", "Gorzów", "Płock", "Radom"};

std::vector<table::Field> nameFields() {
  std::vector<table::Field> f = {
      {"NR", 'N', 6, 0},        {"NAZWISKO", 'C', 20, 0}, {"IMIONA", 'C', 15, 0},
      {"DATAUR", 'D', 8, 0},    {"MIEJSCEUR", 'C', 12, 0}, {"DATAZAT", 'D', 8, 0},
      {"PLEC", 'C', 1, 0},      {"KOD", 'N', 4, 0},       {"ODDZIAL", 'N', 3, 0},
      {"STATUS", 'C', 1, 0},
  };
  for (int i = 1; i <= 10; ++i) f.push_back({"ZNACZNIK" + std::to_string(i), 'L', 1, 0});
  for (int i = 1; i <= 10; ++i) f.push_back({"STOPIEN" + std::to_string(i), 'N', 2, 0});
  for (int i = 1; i <= 10; ++i) f.push_back({"KLASA" + std::to_string(i), 'C', 1, 0});
  return f;
}

void put(char* rec, const table::Field& f, std::string_view s) {
  table::encodeText(s, rec + f.offset, f.length);
}

[[gnu::noinline]] void generate(const std::string& name, uint32_t records) {
  table::Table::create(name, nameFields());
  auto t = table::Table::open(name, table::OpenMode::Exclusive);
  const table::RecordLayout& l = t->layout();
  auto F = [&](const char* n) { return l.fields()[l.find(n)]; };
  const table::Field nr = F("NR"), nazwisko = F("NAZWISKO"), imiona = F("IMIONA"),
                     dataur = F("DATAUR"), miejsce = F("MIEJSCEUR"), datazat = F("DATAZAT"),
                     plec = F("PLEC"), kod = F("KOD");

  std::vector<std::string> surnames, firsts, places;
  for (const char* s : kSurnameStems)
    for (const char* e : kSurnameEnds) surnames.push_back(coded(std::string(s) + e));
  for (const char* s : kFirstNames) firsts.push_back(coded(s));
  for (const char* s : kPlaces) places.push_back(coded(s));

  Rng rng{0x9E3779B97F4A7C15ull};
  for (uint32_t n = 1; n <= records; ++n) {
    t->appendBlank();
    char* rec = t->recordForWrite();
    table::encodeNumber(n, 0, rec + nr.offset, nr.length);
    put(rec, nazwisko, surnames[rng.below(static_cast<uint32_t>(surnames.size()))]);
    std::string im = firsts[rng.below(static_cast<uint32_t>(firsts.size()))];
    if (rng.below(3) == 0) im += " " + firsts[rng.below(static_cast<uint32_t>(firsts.size()))];
    put(rec, imiona, im);
    if (rng.below(20) != 0)
      table::encodeDate({1940 + static_cast<int>(rng.below(66)), 1 + static_cast<int>(rng.below(12)),
                         1 + static_cast<int>(rng.below(28))},
                        rec + dataur.offset);
    put(rec, miejsce, places[rng.below(static_cast<uint32_t>(places.size()))]);
    table::encodeDate({1990 + static_cast<int>(rng.below(36)), 1 + static_cast<int>(rng.below(12)), 1},
                      rec + datazat.offset);
    put(rec, plec, rng.below(2) ? "K" : "M");
    table::encodeNumber(rng.below(10000), 0, rec + kod.offset, kod.length);
    for (const table::Field& f : l.fields()) {
      if (f.type == 'L') rec[f.offset] = rng.below(2) ? 'T' : 'F';
      if (f.name.rfind("STOPIEN", 0) == 0) table::encodeNumber(rng.below(100), 0, rec + f.offset, f.length);
      if (f.name.rfind("KLASA", 0) == 0) rec[f.offset] = static_cast<char>('A' + rng.below(6));
    }
  }
  t->close();
}

double seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// Wall-clock time and the process's processor time (user and system) of
// one measured step. The second is steadier on a busy machine.
struct Time {
  double wall = 0, cpu = 0;
};

double cpuNow() {
  timespec ts;
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

class Stopwatch {
 public:
  Time stop() const { return {seconds(wall_), cpuNow() - cpu_}; }

 private:
  Clock::time_point wall_ = Clock::now();
  double cpu_ = cpuNow();
};

// (a) The record pass over three text fields. The change swaps the letter
// cases inside the text code, so every run rewrites the same amount.
[[gnu::noinline]] Time recordPass(const std::string& name) {
  static const auto swap = [] {
    std::array<char, 256> t;
    for (int b = 0; b < 256; ++b) t[b] = static_cast<char>(b);
    for (int c = 0x2B; c <= 0x4D; ++c) {
      t[c] = static_cast<char>(c + 0x23);
      t[c + 0x23] = static_cast<char>(c);
    }
    return t;
  }();
  Stopwatch watch;
  auto t = table::Table::open(name, table::OpenMode::Exclusive);
  int fields[3] = {t->fieldIndex("NAZWISKO"), t->fieldIndex("IMIONA"), t->fieldIndex("MIEJSCEUR")};
  char buf[256];
  for (t->goTop(); !t->eof(); t->skip()) {
    for (int i : fields) {
      std::string_view v = t->raw(i);
      const unsigned char* u = reinterpret_cast<const unsigned char*>(v.data());
      size_t k = 0;
      for (; k + 4 <= v.size(); k += 4) {  // as a code page conversion would: a table look-up a byte
        buf[k] = swap[u[k]];
        buf[k + 1] = swap[u[k + 1]];
        buf[k + 2] = swap[u[k + 2]];
        buf[k + 3] = swap[u[k + 3]];
      }
      for (; k < v.size(); ++k) buf[k] = swap[u[k]];
      t->setText(i, std::string_view(buf, v.size()));
    }
  }
  t->commit();
  t->close();
  return watch.stop();
}

// (b) The name index, built from scratch.
// Over the index of the run before, as a conversion rebuilds an index.
[[gnu::noinline]] Time indexBuild(const std::string& name, const std::string& index) {
  Stopwatch watch;
  auto t = table::Table::open(name, table::OpenMode::Exclusive);
  t->buildIndex(index, kKeyText);
  t->close();
  return watch.stop();
}

// (c) Copying the file: buffered reads and writes, no flush to disk.
[[gnu::noinline]] Time copyFile(const std::string& from, const std::string& to) {
  ::unlink(to.c_str());
  Stopwatch watch;
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (in < 0 || out < 0) {
    std::perror("copy");
    std::exit(1);
  }
  static std::vector<char> buf(128 * 1024);
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0) {
      std::perror("read");
      std::exit(1);
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buf.data() + done, static_cast<size_t>(n - done));
      if (w <= 0) {
        std::perror("write");
        std::exit(1);
      }
      done += w;
    }
  }
  ::close(in);
  ::close(out);
  return watch.stop();
}

Time median(std::vector<Time> v) {
  if (v.empty()) return {};
  auto middle = [&](auto part) {
    std::vector<double> x;
    for (const Time& t : v) x.push_back(part(t));
    std::sort(x.begin(), x.end());
    size_t m = x.size() / 2;
    return x.size() % 2 ? x[m] : (x[m - 1] + x[m]) / 2;
  };
  return {middle([](const Time& t) { return t.wall; }), middle([](const Time& t) { return t.cpu; })};
}

Time fastest(const std::vector<Time>& v) {
  if (v.empty()) return {};
  return *std::min_element(v.begin(), v.end(), [](const Time& x, const Time& y) { return x.wall < y.wall; });
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t records = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 200000;
  int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  std::string_view which = argc > 3 ? argv[3] : "abc";
  if (records == 0 || runs < 1) {
    std::fprintf(stderr, "usage: table-bench [records [runs [which [dir]]]]\n");
    return 2;
  }
  text::registerKeyFunctions();

  char dirTemplate[] = "/tmp/table-bench-XXXXXX";
  const bool keep = argc > 4;
  if (!keep && !::mkdtemp(dirTemplate)) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = keep ? argv[4] : dirTemplate;
  if (keep) std::filesystem::create_directories(dir);
  const std::string master = dir + "/osoby.dbf", work = dir + "/praca.dbf", copy = dir + "/kopia.dbf";
  const std::string index = dir + "/osoby.ntx";

  auto start = Clock::now();
  generate(master, records);
  std::printf("table: %u records, %ju bytes, generated in %.2f s\n", records,
              static_cast<uintmax_t>(std::filesystem::file_size(master)), seconds(start));

  // How a file was written shapes how fast it is read afterwards (the page
  // cache keeps it in pieces as large as the writes were), so the table is
  // laid anew by the plain copy: every step then reads a file written the
  // same way, whatever transfer size the engine used to generate it.
  if (which.find('g') == which.npos) {
    copyFile(master, work);
    std::filesystem::rename(work, master);
  }

  std::vector<Time> a, b, c;
  copyFile(master, work);
  for (int r = 0; r < runs; ++r) {
    if (which.find('c') != which.npos) c.push_back(copyFile(master, copy));
    if (which.find('a') != which.npos) a.push_back(recordPass(work));
    if (which.find('b') != which.npos) b.push_back(indexBuild(master, index));
  }
  if (!b.empty())
    std::printf("index: \"%.*s\", %ju bytes\n", static_cast<int>(kKeyText.size()), kKeyText.data(),
                static_cast<uintmax_t>(std::filesystem::file_size(index)));

  Time ma = median(a), mb = median(b), mc = median(c);
  Time fa = fastest(a), fb = fastest(b), fc = fastest(c);
  std::printf("median of %d runs                  wall s    cpu s   fastest wall s\n", runs);
  std::printf("  (a) record pass, 3 text fields  %8.4f %8.4f   %8.4f\n", ma.wall, ma.cpu, fa.wall);
  std::printf("  (b) name index build            %8.4f %8.4f   %8.4f\n", mb.wall, mb.cpu, fb.wall);
  std::printf("  (c) file copy                   %8.4f %8.4f   %8.4f\n", mc.wall, mc.cpu, fc.wall);
  if (mc.wall > 0 && fc.wall > 0) {
    std::printf("  (a)/(c) = %5.2f  (cpu %5.2f, fastest %5.2f)   goal <= 2\n", ma.wall / mc.wall, ma.cpu / mc.cpu,
                fa.wall / fc.wall);
    std::printf("  (b)/(c) = %5.2f  (cpu %5.2f, fastest %5.2f)   goal <= 3\n", mb.wall / mc.wall, mb.cpu / mc.cpu,
                fb.wall / fc.wall);
  }

  if (!keep) std::filesystem::remove_all(dir);
  return 0;
}
