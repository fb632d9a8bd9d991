/*
 * Parses one headless input token into an Event, or nullopt when none applies. The checks run in a
 * fixed order: a single byte first, then the case-insensitive name table, then "key:" codes, then
 * "click:" cells. Number parsing must consume the whole text.
 */
#include "platform/console/keys.h"

#include <cctype>
#include <charconv>

namespace platform::console {

namespace {

struct Named {
  const char* name;
  int code;
};

// The lookup scans this table in order, and the first case-insensitive match wins.
constexpr Named kNames[] = {
    {"Enter", key::Enter},       {"Esc", key::Esc},           {"Space", key::Space},
    {"Up", key::Up},             {"Down", key::Down},         {"Left", key::Left},
    {"Right", key::Right},       {"Tab", key::Tab},           {"Shift+Tab", key::ShiftTab},
    {"PgUp", key::PgUp},         {"PgDn", key::PgDn},         {"Home", key::Home},
    {"End", key::End},           {"Ctrl+Home", key::CtrlHome}, {"Ctrl+W", key::CtrlW},
    {"F1", key::F1},             {"F4", key::F4},             {"Shift+F1", key::ShiftF1},
    {"Backspace", key::Backspace},
};

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool startsWithIgnoringCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && sameIgnoringCase(s.substr(0, prefix.size()), prefix);
}

std::optional<int> number(std::string_view s) {
  int n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // Rejects empty text, trailing junk such as "12x", and values out of int range. A leading minus
  // is accepted, so "key:-3" gives code -3.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

}  // namespace

std::optional<Event> parseKeyToken(std::string_view token) {
  // The unsigned cast keeps bytes above 0x7F as 128 to 255 rather than negative codes.
  if (token.size() == 1) return Event::keyOf(static_cast<unsigned char>(token[0]));
  for (const Named& n : kNames) {
    if (sameIgnoringCase(token, n.name)) return Event::keyOf(n.code);
  }
  if (startsWithIgnoringCase(token, "key:")) {
    if (auto code = number(token.substr(4))) return Event::keyOf(*code);
    // A bad number after "key:" ends the parse instead of trying the click form.
    return std::nullopt;
  }
  if (startsWithIgnoringCase(token, "click:")) {
    std::string_view rest = token.substr(6);
    std::size_t comma = rest.find(',');
    // For "click:13,30", rest is "13,30", the comma is at 2, and the result is row 13, column 30.
    // The values are not checked against the screen size.
    if (comma == std::string_view::npos) return std::nullopt;
    auto row = number(rest.substr(0, comma));
    auto col = number(rest.substr(comma + 1));
    if (!row || !col) return std::nullopt;
    return Event::clickAt(*row, *col);
  }
  return std::nullopt;
}

}  // namespace platform::console
