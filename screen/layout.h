// The standard screen layout that every later window sits on: the key-help
// line (row 24), the header line (row 1), the main area (rows 2-23) and the
// message line (row 22, columns 2-77), with the shared state of the screen
// routines.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace screen {

struct Layout {
  int oknoOpdol = 0;  // OKNO_OPDOL: window of the key-help line
  int oknoNagl = 0;   // OKNO_NAGL: window of the header line
  int oknoGl = 0;     // OKNO_GL: window of the main area
  int oknoMes = 0;    // OKNO_MES: window of the message line
  // TRESC_DOL: the {key name, description} pairs now on the key-help line.
  std::vector<std::pair<std::string, std::string>> trescDol;
  // TRESC_NAGL: the saved contents of the header row, when saved.
  std::optional<std::vector<std::uint8_t>> trescNagl;
  int nrHelpu = 0;   // NR_HELPU: help topic of the help window
  int nrStacji = 1;  // NR_STACJI: workstation number
  std::string katbaz;  // KATBAZ: directory prefix of the current firm's tables
};

// The layout's globals.
Layout& layout();

// The routine that F1 is bound to (the help window). Set by whoever provides
// the help window; until then F1 does nothing.
void setHelpRoutine(std::function<void()> routine);

// BN_INI: builds the layout. Needs the window stack (oknaIni) and KOLORY
// entries 8 (the colour left current) and 9 (the shadow colour from now on).
// Afterwards the message line (window 5) is current and F1 (code 28) is
// bound to the help window.
void bnIni();

}  // namespace screen
