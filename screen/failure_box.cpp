#include "screen/failure_box.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <vector>

#include "platform/console/console.h"
#include "platform/fs/path.h"
#include "screen/alert.h"

namespace screen {

namespace console = platform::console;

namespace {

constexpr const char* kLogFile = "error.log";
constexpr const char* kQuit = "Quit";
constexpr const char* kRetry = "Retry";
constexpr const char* kDefault = "Default";

std::string timestamp() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
  return buf;
}

[[noreturn]] void quit(const platform::Failure& failure, const std::string& screenText) {
  std::string entry = errorLogEntry(failure, screenText);
  std::ofstream log(platform::fs::resolve(kLogFile), std::ios::app | std::ios::binary);
  log << entry;
  log.close();
  if (!log) std::cerr << entry;  // the log cannot be written: say it where it can be read
  console::close();
  std::cerr << "modyfikator: " << platform::describe(failure) << "\n";
  std::exit(1);
}

}  // namespace

std::string errorLogEntry(const platform::Failure& failure, const std::string& screenText) {
  std::string e;
  e += timestamp() + " " + platform::failureKindName(failure.kind) + "\n";
  e += "What failed: " + (failure.what.empty() ? std::string("-") : failure.what) + "\n";
  e += "File: " + (failure.file.empty() ? std::string("-") : failure.file) + "\n";
  e += "Screen:\n" + screenText;
  e += "----\n";
  return e;
}

platform::FailureAnswer failureBox(const platform::Failure& failure, platform::FailureOptions options) {
  // A failure while the box itself is up (the input ended, say) ends the run
  // at once.
  static bool inBox = false;
  const std::string screenText = console::screenText();
  if (inBox) quit(failure, screenText);

  std::string text = platform::failureKindName(failure.kind);
  if (!failure.what.empty()) text += ": " + failure.what;
  if (!failure.file.empty()) text += ";" + failure.file;
  std::vector<std::string> buttons{kQuit};
  if (options.retry) buttons.emplace_back(kRetry);
  if (options.byDefault) buttons.emplace_back(kDefault);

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
    if (buttons[choice - 1] == kRetry) return platform::FailureAnswer::Retry;
    return platform::FailureAnswer::Default;
  }
  quit(failure, screenText);
}

void installFailureBox() { platform::setFailureHandler(failureBox); }

}  // namespace screen
