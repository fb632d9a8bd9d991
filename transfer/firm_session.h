// The state one firm's table transfer shares between its firm steps and its
// month loop: the firm directory, the previous installation, the log file
// "zmiany.log" and the one wait box that may be open.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace transfer {

// The log file of a firm's transfer. Lines end in CR LF. A log that cannot
// be created or written is silently given up: the transfer does not depend
// on it.
class ChangeLog {
 public:
  ChangeLog() = default;
  ~ChangeLog() { close(); }
  ChangeLog(const ChangeLog&) = delete;
  ChangeLog& operator=(const ChangeLog&) = delete;

  // Creates `name` empty, overwriting a file of that name.
  void create(std::string_view name);
  void line(std::string_view text);
  void close();
  bool isOpen() const { return file_ != nullptr; }

 private:
  std::FILE* file_ = nullptr;
};

// At most one wait box open at a time; opening another closes the one open.
class WaitBox {
 public:
  void open(std::string_view shownText);  // text already converted for the screen
  void close();                           // nothing when none is open
  bool isOpen() const { return number_ != 0; }

 private:
  int number_ = 0;
};

struct FirmSession {
  std::string ckat;      // firm directory prefix, "dorv12\"
  std::string katbaz1;   // previous installation prefix
  ChangeLog log;
  WaitBox wait;

  // Names without extension: the new copy in the firm directory, the old
  // copy in the previous installation's firm directory.
  std::string newCopy(std::string_view name) const { return ckat + std::string(name); }
  std::string oldCopy(std::string_view name) const { return katbaz1 + ckat + std::string(name); }
};

}  // namespace transfer
