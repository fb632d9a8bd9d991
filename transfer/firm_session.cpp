#include "transfer/firm_session.h"

#include "platform/fs/beside.h"
#include "platform/fs/io.h"
#include "platform/fs/path.h"
#include "screen/alert.h"
#include "screen/window.h"

namespace transfer {

void ChangeLog::create(std::string_view name) {
  close();
  // A file of its own: whatever had the name (a link, a file with another
  // name) loses it and keeps its bytes.
  const int fd = platform::fs::freshFile(platform::fs::resolve(name));
  if (fd < 0) return;
  file_ = ::fdopen(fd, "wb");
  if (!file_) platform::fs::io::closeFile(fd);
}

void ChangeLog::line(std::string_view text) {
  if (!file_) return;
  bool ok = std::fwrite(text.data(), 1, text.size(), file_) == text.size() && std::fwrite("\r\n", 1, 2, file_) == 2;
  if (!ok) close();
}

void ChangeLog::close() {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
}

void WaitBox::open(std::string_view shownText) {
  close();
  number_ = screen::czekaj(shownText);
}

void WaitBox::close() {
  if (number_ == 0) return;
  screen::wselect(number_);
  screen::wclose();
  number_ = 0;
}

}  // namespace transfer
