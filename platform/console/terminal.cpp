#include "platform/console/terminal.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cwchar>
#include <iostream>
#include <map>
#include <string>
#include <utility>

#include "platform/console/codepage.h"
#include "platform/console/key_decoder.h"
#include "platform/console/locale.h"

namespace platform::console {

namespace {

// How long the rest of an escape sequence may take to arrive before a lone
// ESC counts as the Esc key.
constexpr int kEscapeDelayMs = 50;

// A wait for a key looks at the terminal's size this often: the signal of a
// resize may come just before curses starts to wait and be missed.
constexpr int kSizeCheckMs = 200;

// Mouse reports: button presses, in the SGR form that carries any column.
constexpr char kMouseOn[] = "\033[?1000h\033[?1006h";
constexpr char kMouseOff[] = "\033[?1006l\033[?1000l";

// The colour numbers of the console (blue 1, green 2, red 4) in curses order.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// What the operator reads while the terminal is smaller than the screen.
constexpr char kTooSmall[] = "Ekran jest za ma\u0142y: potrzeba co najmniej 80 x 25 znak\u00f3w, jest ";
constexpr char kEnlargeOrEnd[] =
    "Powi\u0119ksz okno terminala albo naci\u015bnij Esc, aby zako\u0144czy\u0107 bez \u017cadnych zmian.";
constexpr char kEnlarge[] = "Powi\u0119ksz okno terminala, aby kontynuowa\u0107.";
constexpr char kEndedTooSmall[] =
    "modyfikator: ekran mniejszy ni\u017c 80 x 25; nic nie zosta\u0142o zmienione.\n";

// Set while curses owns the terminal; the exit and signal paths look at it.
volatile std::sig_atomic_t gActive = 0;

void writeRaw(const char* s, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(STDOUT_FILENO, s, n);
    if (w <= 0) return;
    s += w;
    n -= static_cast<std::size_t>(w);
  }
}

void restoreTerminal() {
  if (!gActive) return;
  gActive = 0;
  writeRaw(kMouseOff, sizeof kMouseOff - 1);
  curs_set(1);
  endwin();
}

constexpr int kFatalSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void onFatalSignal(int sig) {
  restoreTerminal();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void installExitGuards() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(restoreTerminal);
  for (int sig : kFatalSignals) {
    struct sigaction sa {};
    sa.sa_handler = onFatalSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

// Ends the process before anything was done, saying why on standard error.
// Nothing is left to finish, so the exit handlers are not run.
[[noreturn]] void refuse(const std::string& why) {
  std::cerr << why << std::flush;
  std::_Exit(1);
}

// Takes the size the terminal has now (a resize that curses has not seen yet
// counts too).
void takeTerminalSize() {
  struct winsize ws {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
  if (ws.ws_row != LINES || ws.ws_col != COLS) resizeterm(ws.ws_row, ws.ws_col);
}



// Whether the terminal's size differs from the one curses draws for.
bool sizeChanged() {
  struct winsize ws {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  return ws.ws_row != LINES || ws.ws_col != COLS;
}

bool screenFits() { return LINES >= kRows && COLS >= kCols; }

// Lays the notice out word by word on the lines the terminal has.
void showTooSmall(bool mayEnd) {
  const std::string text = std::string(kTooSmall) + std::to_string(COLS) + " x " + std::to_string(LINES) + ". " +
                           (mayEnd ? kEnlargeOrEnd : kEnlarge);
  werase(stdscr);
  int row = 0;
  int used = 0;
  std::size_t at = 0;
  while (at < text.size() && row < LINES) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    int width = 0;  // letters, not bytes: the notice is UTF-8
    for (unsigned char ch : word) width += (ch & 0xC0) != 0x80;
    if (used > 0 && used + 1 + width > COLS) {
      ++row;
      used = 0;
    }
    if (row >= LINES) break;
    if (used > 0) ++used;
    mvwaddstr(stdscr, row, used, word.c_str());
    used += width;
    at = end + 1;
  }
  curs_set(0);
  wrefresh(stdscr);
}

class TerminalBackend : public Backend {
 public:
  explicit TerminalBackend(SCREEN* term) : term_(term) {
    hasColour_ = has_colors();
    if (hasColour_) {
      start_color();
      sixteen_ = COLORS >= 16;
    }
  }

  ~TerminalBackend() override {
    restoreTerminal();
    if (term_) delscreen(term_);
  }

  void show(ScreenBuffer& screen) override {
    if (!gActive) return;
    CodePage page = displayCodePage();
    if (page != lastPage_) {  // the selector changed: every glyph may differ
      lastPage_ = page;
      screen.touchAll();
    }
    for (int r = 0; r < kRows; ++r) {
      if (!screen.dirty(r)) continue;
      for (int c = 0; c < kCols; ++c) drawCell(r, c, screen.at(r, c), page);
    }
    screen.clean();
    const Cursor& cur = screen.cursor;
    curs_set(cur.shape == 0 ? 0 : cur.shape == 3 ? 2 : 1);
    wmove(stdscr, cur.row, cur.col);
    wnoutrefresh(stdscr);
    doupdate();
  }

  // Waits until the terminal holds the whole screen. With `mayEnd`, Esc
  // gives up instead (false).
  bool waitForRoom(bool mayEnd) {
    for (;;) {
      takeTerminalSize();
      if (screenFits()) return true;
      showTooSmall(mayEnd);
      wtimeout(stdscr, decoder_.pending() ? kEscapeDelayMs : kSizeCheckMs);
      int ch = wgetch(stdscr);
      if (ch == ERR) {
        if (decoder_.pending()) decoder_.noMoreBytes();
      } else if (ch >= 0 && ch <= 255) {
        decoder_.feed(static_cast<std::uint8_t>(ch));
      }
      while (decoder_.hasEvent()) {
        Decoded d = decoder_.next();
        if (mayEnd && d.kind == Decoded::Kind::Key && d.code == key::Esc) return false;
      }
    }
  }

  // A screen that does not fit is not drawn clipped: the operator is asked
  // to enlarge the terminal first, and then the whole screen is drawn again.
  void makeRoom(ScreenBuffer& screen) {
    takeTerminalSize();
    if (screenFits()) return;
    waitForRoom(false);
    werase(stdscr);
    clearok(curscr, TRUE);
    screen.touchAll();
  }

  void redrawResized(ScreenBuffer& screen) {
    makeRoom(screen);
    clearok(curscr, TRUE);
    screen.touchAll();
    show(screen);
  }

  void discardTypeahead() override {
    flushinp();
    decoder_.clear();
  }

  std::optional<Event> read(ScreenBuffer& screen, Millis ms) override {
    makeRoom(screen);
    show(screen);
    Millis deadline = ms >= 0 ? now() + ms : -1;
    for (;;) {
      while (decoder_.hasEvent()) {
        if (auto e = toEvent(decoder_.next())) return e;
      }
      int wait = kSizeCheckMs;
      if (decoder_.pending()) {
        wait = kEscapeDelayMs;
      } else if (ms >= 0) {
        Millis left = deadline - now();
        if (left <= 0) return std::nullopt;
        wait = static_cast<int>(std::min<Millis>(left, kSizeCheckMs));
      }
      wtimeout(stdscr, wait);
      int ch = wgetch(stdscr);
      if (ch == ERR) {
        if (decoder_.pending()) {
          decoder_.noMoreBytes();
        } else if (sizeChanged()) {
          redrawResized(screen);
        }
        continue;
      }
      if (ch == KEY_RESIZE) {
        redrawResized(screen);
        continue;
      }
      if (ch >= 0 && ch <= 255) decoder_.feed(static_cast<std::uint8_t>(ch));
    }
  }

  void suspend() override {
    if (!gActive) return;
    writeRaw(kMouseOff, sizeof kMouseOff - 1);
    def_prog_mode();
    endwin();
    gActive = 0;
  }

  void resume(ScreenBuffer& screen) override {
    if (gActive) return;
    reset_prog_mode();
    gActive = 1;
    writeRaw(kMouseOn, sizeof kMouseOn - 1);
    clearok(curscr, TRUE);
    screen.touchAll();
    show(screen);
  }

  void close(ScreenBuffer&) override { restoreTerminal(); }

  bool showsColours() const override { return hasColour_; }

 private:
  std::optional<Event> toEvent(const Decoded& d) {
    switch (d.kind) {
      case Decoded::Kind::Key: return Event::keyOf(d.code);
      case Decoded::Kind::Click: return Event::clickAt(d.row, d.col);
      case Decoded::Kind::Character:
        if (auto b = byteFor(displayCodePage(), static_cast<char32_t>(d.code))) return Event::keyOf(*b);
        return std::nullopt;
    }
    return std::nullopt;
  }

  // The curses pair for an attribute byte, made on first use.
  short pairFor(int fg, int bg) {
    short cf = kCursesColour[fg & 7];
    short cb = kCursesColour[bg & 7];
    if (sixteen_) {
      if (fg & 8) cf = static_cast<short>(cf + 8);
      if (bg & 8) cb = static_cast<short>(cb + 8);
    }
    int key = cf * 16 + cb;
    auto it = pairs_.find(key);
    if (it != pairs_.end()) return it->second;
    if (static_cast<int>(pairs_.size()) + 1 >= COLOR_PAIRS) return 0;
    short pair = static_cast<short>(pairs_.size() + 1);
    init_pair(pair, cf, cb);
    pairs_.emplace(key, pair);
    return pair;
  }

  void drawCell(int row, int col, const Cell& cell, CodePage page) {
    wchar_t text[2] = {static_cast<wchar_t>(glyph(page, cell.ch)), 0};
    if (wcwidth(text[0]) != 1) text[0] = L' ';
    int fg = cell.attr & 15;
    int bg = cell.attr >> 4;
    attr_t attrs = A_NORMAL;
    short pair = 0;
    if (hasColour_) {
      pair = pairFor(fg, bg);
      if ((fg & 8) && !sixteen_) attrs |= A_BOLD;
    } else {
      if (bg != 0) attrs |= A_REVERSE;
      if (fg & 8) attrs |= A_BOLD;
      if (bg == 0 && (fg & 7) == 1) attrs |= A_UNDERLINE;
    }
    cchar_t cc;
    setcchar(&cc, text, attrs, pair, nullptr);
    mvwadd_wch(stdscr, row, col, &cc);
  }

  SCREEN* term_;
  bool hasColour_ = false;
  bool sixteen_ = false;
  std::map<int, short> pairs_;
  KeyDecoder decoder_;
  std::optional<CodePage> lastPage_;
};

}  // namespace

std::unique_ptr<Backend> openTerminal() {
  const std::string unchanged = "; nic nie zosta\u0142o zmienione.\n";
  if (!useUtf8CharacterType()) {
    refuse("modyfikator: brak ustawie\u0144 regionalnych UTF-8 (C.UTF-8), nie mo\u017cna rysowa\u0107 ekranu 80 x 25" +
           unchanged);
  }
  const char* type = std::getenv("TERM");
  const std::string named = std::string("modyfikator: terminal \"") + (type ? type : "") + "\" ";
  SCREEN* term = newterm(nullptr, stdout, stdin);
  if (!term) refuse(named + "jest nieznany (zmienna TERM), nie mo\u017cna rysowa\u0107 ekranu 80 x 25" + unchanged);
  set_term(term);
  // A terminal that cannot place the cursor (TERM=dumb) would show nothing
  // of the screen while a box waits for a key.
  const char* cup = tigetstr(const_cast<char*>("cup"));
  if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
    endwin();
    delscreen(term);
    refuse(named + "nie umie rysowa\u0107 ekranu 80 x 25 (brak adresowania kursora)" + unchanged);
  }
  gActive = 1;
  installExitGuards();
  raw();
  noecho();
  nonl();
  keypad(stdscr, FALSE);
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  auto backend = std::make_unique<TerminalBackend>(term);
  if (!backend->waitForRoom(true)) {
    backend.reset();  // puts the terminal back
    refuse(kEndedTooSmall);
  }
  werase(stdscr);
  clearok(curscr, TRUE);
  writeRaw(kMouseOn, sizeof kMouseOn - 1);
  return backend;
}

}  // namespace platform::console
