// The display code page: how a screen byte becomes a glyph.
//
// The screen holds bytes. Which letter a byte above 0x7F shows depends on the
// code page the stored texts are in: Mazovia while the screen selector is 1,
// code page 852 for 2 and for any other value (also before the selector is
// known). Both pages agree on the box-drawing bytes of the frames, and the
// control bytes 0x01-0x1F are shown as their usual symbols (0x1A and 0x1B as
// arrows): a raw control byte never reaches the terminal.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::console {

enum class CodePage { Mazovia, Cp852 };

// The glyph of a byte in a code page. Byte 0 shows as a blank.
char32_t glyph(CodePage page, std::uint8_t byte);

// The byte that shows `c` in the page, if any; used to turn typed letters
// into screen bytes.
std::optional<std::uint8_t> byteFor(CodePage page, char32_t c);

// The page for a screen selector value: 1 Mazovia, anything else 852.
CodePage pageForSelector(int selector);

// The start-up installs the source of the screen selector; it is read at
// every redraw, so a change of the selector shows at the next one. Without
// a source the page is 852.
void setCodePageSource(std::function<int()> selector);
CodePage displayCodePage();

// Bytes to UTF-8 through a page.
std::string toUtf8(std::string_view bytes, CodePage page);
void appendUtf8(std::string& out, char32_t c);

}  // namespace platform::console
