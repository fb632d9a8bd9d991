/*
 * Turns key tokens into console events and serves them to the in-memory console. read takes
 * scripted events first. Otherwise a timed wait only sleeps, and an untimed wait echoes the screen
 * and then pulls the next known token from the input stream. Once input runs out, every untimed
 * wait answers Esc, and a long enough run of those reports a no-answer failure once. openHeadless
 * hands ownership to install and keeps a reference for scripting.
 */
#include "platform/console/headless.h"

#include <iostream>
#include <memory>
#include <string>

#include "platform/console/codepage.h"
#include "platform/console/console.h"
#include "platform/failure/failure.h"

namespace platform::console {

namespace {

// The code point of a token that is exactly one UTF-8 character, else 0.
char32_t singleCharacter(std::string_view s) {
  // One-byte tokens never reach here, since parseKeyToken already maps any single byte to its own
  // code.
  if (s.size() < 2 || s.size() > 4) return 0;
  auto lead = static_cast<unsigned char>(s[0]);
  std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (len != s.size()) return 0;
  // Keeps only the payload bits of the lead byte: for a 2-byte lead the mask is 0x7F >> 2 = 0x1F.
  char32_t c = lead & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  return c;
}

}  // namespace

std::optional<Event> parseInputToken(std::string_view token) {
  if (auto e = parseKeyToken(token)) return e;
  // A result of 0 means the token is not one character.
  if (char32_t c = singleCharacter(token)) {
    // A character the display code page cannot show yields no event.
    if (auto b = byteFor(displayCodePage(), c)) return Event::keyOf(*b);
  }
  return std::nullopt;
}

void HeadlessBackend::pushKeys(std::string_view tokens) {
  std::size_t i = 0;
  while (i < tokens.size()) {
    std::size_t start = tokens.find_first_not_of(" \t\r\n", i);
    if (start == std::string_view::npos) break;
    std::size_t end = tokens.find_first_of(" \t\r\n", start);
    if (end == std::string_view::npos) end = tokens.size();
    std::string_view token = tokens.substr(start, end - start);
    // Unknown tokens are dropped silently here, unlike in fromInput.
    if (auto e = parseInputToken(token)) push(*e);
    i = end;
  }
}

std::optional<Event> HeadlessBackend::fromInput() {
  if (!options_.input) return std::nullopt;
  std::string token;
  // Extraction splits on whitespace and skips tokens until one parses or the stream ends.
  while (*options_.input >> token) {
    if (auto e = parseInputToken(token)) return e;
    std::cerr << "modyfikator: unknown key name \"" << token << "\" skipped\n";
  }
  return std::nullopt;
}

void HeadlessBackend::echo(const ScreenBuffer& screen, const char* heading) {
  if (!options_.echo) return;
  *options_.echo << "--- " << heading << " ---\n" << screen.text() << std::flush;
}

std::optional<Event> HeadlessBackend::read(ScreenBuffer& screen, Millis ms) {
  if (options_.onWait) options_.onWait();
  if (!script_.empty()) {
    Event e = script_.front();
    script_.pop_front();
    // Any event taken resets the run of Esc answers, so only consecutive ended waits count.
    endedWaits_ = 0;
    return e;
  }
  // With a time limit and no scripted event, the input stream is never read.
  if (ms >= 0) {
    sleep(ms);
    return std::nullopt;
  }
  ++waits_;
  echo(screen, "screen, waiting for a key");
  if (auto e = fromInput()) {
    endedWaits_ = 0;
    return e;
  }
  // With escapesBeforeNoAnswer 5, ended waits 1 to 5 answer Esc, the sixth reports, and reported_
  // keeps later waits to a plain Esc.
  if (++endedWaits_ > options_.escapesBeforeNoAnswer && !reported_) {
    reported_ = true;
    platform::unhandled(platform::Failure{platform::FailureKind::NoAnswer,
                                          "wej~scie sko~nczy~lo si~e, gdy program czeka~l na klawisz", ""});
  }
  return Event::keyOf(key::Esc);
}

void HeadlessBackend::close(ScreenBuffer& screen) { echo(screen, "screen at the end"); }

HeadlessBackend& openHeadless(HeadlessOptions options) {
  auto backend = std::make_unique<HeadlessBackend>(options);
  // The reference stays valid only while the installed backend is kept alive by install.
  HeadlessBackend& ref = *backend;
  install(std::move(backend));
  return ref;
}

}  // namespace platform::console
