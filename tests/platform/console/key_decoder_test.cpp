#include "platform/console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::console {
namespace {

// Feeds bytes and collects what comes out; `pause` marks that no byte
// followed in time.
std::vector<Decoded> decode(const std::string& bytes, bool pause = true) {
  KeyDecoder d;
  std::vector<Decoded> out;
  for (char b : bytes) d.feed(static_cast<std::uint8_t>(b));
  if (pause) d.noMoreBytes();
  while (d.hasEvent()) out.push_back(d.next());
  return out;
}

Decoded k(int code) { return Decoded{Decoded::Kind::Key, code, 0, 0}; }

struct SequenceCase {
  const char* bytes;
  int code;
};

TEST(KeyDecoder, EscapeSequencesOfCommonTerminals) {
  const SequenceCase cases[] = {
      {"\033[A", key::Up},          {"\033OA", key::Up},          {"\033[B", key::Down},
      {"\033OB", key::Down},        {"\033[C", key::Right},       {"\033OC", key::Right},
      {"\033[D", key::Left},        {"\033OD", key::Left},        {"\033[H", key::Home},
      {"\033OH", key::Home},        {"\033[1~", key::Home},       {"\033[7~", key::Home},
      {"\033[F", key::End},         {"\033OF", key::End},         {"\033[4~", key::End},
      {"\033[8~", key::End},        {"\033[5~", key::PgUp},       {"\033[6~", key::PgDn},
      {"\033[1;5H", key::CtrlHome}, {"\033[7^", key::CtrlHome},   {"\033[1;5~", key::CtrlHome},
      {"\033[Z", key::ShiftTab},    {"\033OP", key::F1},          {"\033[11~", key::F1},
      {"\033[[A", key::F1},         {"\033OS", key::F4},          {"\033[14~", key::F4},
      {"\033[[D", key::F4},         {"\033[1;2P", key::ShiftF1},  {"\033O2P", key::ShiftF1},
      {"\033[11;2~", key::ShiftF1}, {"\033[25~", key::ShiftF1},   {"\033[1;2A", key::Up},
  };
  for (const SequenceCase& c : cases) {
    // Complete sequences need no pause to be recognised.
    EXPECT_EQ(decode(c.bytes, false), std::vector<Decoded>{k(c.code)}) << c.bytes + 1;
  }
}

TEST(KeyDecoder, ControlBytesAreKeyCodes) {
  // Raw mode: Ctrl+S is Left, Ctrl+C PgDn, Ctrl+E Up, Ctrl+W itself, Enter 13.
  EXPECT_EQ(decode("\x13\x03\x05\x17\r\t"),
            (std::vector<Decoded>{k(key::Left), k(key::PgDn), k(key::Up), k(key::CtrlW), k(key::Enter),
                                  k(key::Tab)}));
  EXPECT_EQ(decode("aZ 5"), (std::vector<Decoded>{k('a'), k('Z'), k(' '), k('5')}));
  EXPECT_EQ(decode("\x7F"), std::vector<Decoded>{k(key::Backspace)});
}

TEST(KeyDecoder, LoneEscapeNeedsThePause) {
  KeyDecoder d;
  d.feed(0x1B);
  EXPECT_FALSE(d.hasEvent());
  EXPECT_TRUE(d.pending());
  d.noMoreBytes();
  ASSERT_TRUE(d.hasEvent());
  EXPECT_EQ(d.next(), k(key::Esc));

  EXPECT_EQ(decode("\033\033"), (std::vector<Decoded>{k(key::Esc), k(key::Esc)}));
  // Esc followed at once by a letter: both keys.
  EXPECT_EQ(decode("\033y"), (std::vector<Decoded>{k(key::Esc), k('y')}));
  // A sequence cut off by the pause is dropped, not taken for Esc.
  EXPECT_EQ(decode("\033[1;"), std::vector<Decoded>{});
  // Unknown sequences vanish whole; what follows still decodes.
  EXPECT_EQ(decode("\033[2~\033[99zq"), std::vector<Decoded>{k('q')});
}

TEST(KeyDecoder, MouseClicks) {
  Decoded click{Decoded::Kind::Click, key::LeftClick, 12, 29};
  EXPECT_EQ(decode("\033[<0;30;13M", false), std::vector<Decoded>{click});
  // Release, right button and wheel are not clicks.
  EXPECT_EQ(decode("\033[<0;30;13m\033[<2;30;13M\033[<64;30;13M", false), std::vector<Decoded>{});
  // The old form: button, column and row each as a byte plus 32, 1-based.
  std::string old = "\033[M";
  old += static_cast<char>(32);
  old += static_cast<char>(33 + 29);
  old += static_cast<char>(33 + 12);
  EXPECT_EQ(decode(old, false), std::vector<Decoded>{click});
}

TEST(KeyDecoder, Utf8LettersAreCharacters) {
  EXPECT_EQ(decode("\xC5\x82" "a"),
            (std::vector<Decoded>{Decoded{Decoded::Kind::Character, 0x142, 0, 0}, k('a')}));
  EXPECT_EQ(decode("\xE2\x86\x90"), (std::vector<Decoded>{Decoded{Decoded::Kind::Character, 0x2190, 0, 0}}));
  // A broken character is dropped.
  EXPECT_EQ(decode("\xC5" "b"), std::vector<Decoded>{k('b')});
}

}  // namespace
}  // namespace platform::console
