#include "screen/failure_box.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <vector>

#include "platform/console/codepage.h"
#include "platform/console/console.h"
#include "platform/fs/io.h"
#include "platform/fs/path.h"
#include "screen/alert.h"
#include "text/tilde.h"

namespace screen {

namespace console = platform::console;
using platform::FailureKind;
using platform::operatorPath;

namespace {

constexpr const char* kLogFile = "error.log";

// The box's words, in tilde notation.
constexpr const char* kQuit = "Zako~ncz";
constexpr const char* kRetry = "Pon~ow";
constexpr const char* kDefault = "Domy~slnie";
constexpr const char* kFileLabel = "Zbi~or: ";
constexpr const char* kDetailLabel = "Szczeg~o~ly: ";
constexpr const char* kScreenLabel = "Ekran:";

struct Headline {
  FailureKind kind;
  const char* text;
};
constexpr Headline kHeadlines[] = {
    {FailureKind::Missing, "Brak zbioru"},
    {FailureKind::Damaged, "Zbi~or jest uszkodzony"},
    {FailureKind::Open, "Nie mo~zna otworzy~c zbioru"},
    {FailureKind::Write, "Nie mo~zna zapisa~c zbioru"},
    {FailureKind::DataWidth, "Liczba nie mie~sci si~e w polu"},
    {FailureKind::NotExclusive, "Zbi~or nie jest otwarty na wy~l~aczno~s~c"},
    {FailureKind::Expression, "B~l~edne wyra~zenie klucza indeksu"},
    {FailureKind::Type, "Niew~la~sciwy typ warto~sci"},
    {FailureKind::MissingVariable, "Brak zmiennej"},
    {FailureKind::NoAnswer, "Brak odpowiedzi na pytanie"},
    {FailureKind::Mismatch, "Zbiory nie pasuj~a do siebie"},
    {FailureKind::Other, "Nieoczekiwany b~l~ad programu"},
};

bool isBaseLetter(char c) {
  return c != '\0' && std::string_view("aAcCeElLnNoOsSzZxX").find(c) != std::string_view::npos;
}

// A text in tilde notation in the code page of `selector`. The details come
// from the failing layer and may hold names (a file "DANE~1.DBF"): a tilde
// that stands before no base letter stays a tilde instead of disappearing.
std::string polish(std::string_view tildeText, int selector) {
  std::string out;
  size_t from = 0;
  for (size_t i = 0; i < tildeText.size(); ++i) {
    if (tildeText[i] != '~' || (i + 1 < tildeText.size() && isBaseLetter(tildeText[i + 1]))) continue;
    out += text::polon(tildeText.substr(from, i - from), selector);
    out += '~';
    from = i + 1;
  }
  out += text::polon(tildeText.substr(from), selector);
  return out;
}

// Screen bytes for the code page the screen shows now, so that the letters
// are right before "polli.mem" is read as well as after the conversion.
std::string forScreen(std::string_view tildeText) {
  return polish(tildeText, console::displayCodePage() == console::CodePage::Mazovia ? 1 : 2);
}

std::string utf8(std::string_view tildeText) {
  return console::toUtf8(polish(tildeText, 2), console::CodePage::Cp852);
}

// A ";" in a name or a detail would end a line of the box.
std::string oneLine(std::string s) {
  for (char& c : s) {
    if (c == ';') c = ',';
  }
  return s;
}

std::string timestamp() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
  return buf;
}

// Appends the entry whole, or leaves the file as it was: a short write is
// cut back to the old length, and a file made here is removed again.
bool appendWhole(const std::string& path, std::string_view entry) {
  namespace io = platform::fs::io;
  bool made = true;
  int fd = io::openFile(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL, 0644);
  if (fd < 0 && errno == EEXIST) {
    made = false;
    fd = io::openFile(path, O_WRONLY | O_APPEND);
  }
  if (fd < 0) return false;
  const int64_t oldSize = made ? 0 : io::fileSize(fd);
  if (oldSize < 0) {
    io::closeFile(fd);
    return false;
  }
  const bool whole = io::write(fd, entry.data(), entry.size()) && io::flushAll(fd);
  if (!whole) {
    if (made) {
      io::unlink(path);
    } else {
      io::truncate(fd, oldSize);
    }
  }
  io::closeFile(fd);
  return whole;
}

// The failure in one line of UTF-8, for standard error.
std::string summary(const platform::Failure& failure) {
  std::string s = utf8(failureHeadline(failure.kind));
  if (!failure.file.empty()) s += ": " + operatorPath(failure.file);
  if (!failure.what.empty()) s += " (" + utf8(failure.what) + ")";
  return s;
}

[[noreturn]] void quit(const platform::Failure& failure, const std::string& screenText) {
  std::string entry = errorLogEntry(failure, screenText);
  const bool logged = appendWhole(platform::fs::resolve(kLogFile), entry);
  console::close();
  if (!logged) std::cerr << entry;  // the log cannot be written: say it where it can be read
  std::cerr << "modyfikator: " << summary(failure) << "\n";
  std::exit(1);
}

}  // namespace

std::string_view failureHeadline(FailureKind kind) {
  for (const Headline& h : kHeadlines) {
    if (h.kind == kind) return h.text;
  }
  return kHeadlines[std::size(kHeadlines) - 1].text;
}

std::string errorLogEntry(const platform::Failure& failure, const std::string& screenText) {
  std::string e;
  e += timestamp() + " " + utf8(failureHeadline(failure.kind)) + "\n";
  if (!failure.file.empty()) e += utf8(kFileLabel) + operatorPath(failure.file) + "\n";
  if (!failure.what.empty()) e += utf8(kDetailLabel) + utf8(failure.what) + "\n";
  e += utf8(kScreenLabel) + "\n" + screenText;
  e += "----\n";
  return e;
}

platform::FailureAnswer failureBox(const platform::Failure& failure, platform::FailureOptions options) {
  // A failure while the box itself is up (the input ended, say) ends the run
  // at once.
  static bool inBox = false;
  const std::string screenText = console::screenText();
  if (inBox) quit(failure, screenText);

  std::string text = forScreen(failureHeadline(failure.kind));
  if (!failure.file.empty()) (text += ';') += forScreen(kFileLabel) + oneLine(operatorPath(failure.file));
  if (!failure.what.empty()) (text += ';') += forScreen(kDetailLabel) + oneLine(forScreen(failure.what));
  std::vector<std::string> buttons{forScreen(kQuit)};
  if (options.retry) buttons.push_back(forScreen(kRetry));
  if (options.byDefault) buttons.push_back(forScreen(kDefault));
  const std::string retry = forScreen(kRetry);

  struct InBox {
    InBox() { inBox = true; }
    ~InBox() { inBox = false; }
  };
  int choice;
  {
    InBox guard;
    choice = alert(text, buttons);
  }
  if (choice >= 2) {
    if (buttons[choice - 1] == retry) return platform::FailureAnswer::Retry;
    return platform::FailureAnswer::Default;
  }
  quit(failure, screenText);
}

void installFailureBox() { platform::setFailureHandler(failureBox); }

}  // namespace screen
