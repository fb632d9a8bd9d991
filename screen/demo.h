// A small demonstration of the console and the screen library, for checking
// a terminal by eye: a framed, shadowed box with Polish letters in the
// current display code page, the code of every key pressed, a message box.
#pragma once

#include <functional>

namespace screen {

// Runs on the open console until Esc. `switchCodePage` is called for the key
// "c" (the caller switches the display selector); the box then shows the
// same letters stored in the other page.
void runDemo(const std::function<void()>& switchCodePage);

}  // namespace screen
