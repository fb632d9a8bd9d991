/*
 * Creates a packed copy of a table as a file beside it, holding the exclusive open-mode lock from
 * creation, and later renames it over the table.
 */
#include "platform/table/pack_file.h"

#include "platform/failure/failure.h"
#include "platform/fs/durable.h"
#include "platform/fs/io.h"
#include "platform/table/lock.h"

namespace platform::table {

namespace {

[[noreturn]] void fail(FailureKind kind, const std::string& what, const std::string& path) {
  unhandled(Failure{kind, what, path});
}

}  // namespace

PackFile::PackFile(const std::string& table) {
  if (!file_.open(table))
    fail(FailureKind::Open, "nie mo~zna utworzy~c spakowanego zbioru: " + fs::io::lastError(),
         fs::besideFileFor(table));
  // The lock is tried, not waited for. On failure the error text and path are saved, and the new
  // file is discarded before the failure is raised.
  if (!lock::tryLock(file_.fd(), lock::kOpenMode, 1, lock::Kind::Exclusive)) {
    std::string err = fs::io::lastError();
    std::string path = file_.path();
    file_.discard();
    fail(FailureKind::Open, "nie mo~zna zablokowa~c spakowanego zbioru: " + err, path);
  }
}

int PackFile::replaceTable() {
  // The directory is flushed by the caller (see the header).
  fs::durable::syncFile(file_.fd(), file_.path());
  if (!file_.replaceTarget(fs::BesideFile::Replace::RenameOnly))
    fail(FailureKind::Write,
         "spakowany zbi~or nie mo~ze zast~api~c zbioru " + operatorPath(file_.target()) + ": " + fs::io::lastError(),
         file_.path());
  // The descriptor is handed to the caller while it still holds the lock.
  return file_.release();
}

}  // namespace platform::table
