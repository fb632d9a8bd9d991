// Flushing files and directories to disk, for writes that must survive a
// crash of the machine and not only of the process.
//
// Failures go to platform::unhandled (FailureKind::Write) naming the file,
// except from flushDirectory, which reports them as io.h does for callers
// that name the failure themselves. A directory is flushed by
// flushDirectory alone (syncDirectory and the file layer's replacements
// call it).
#pragma once

#include <string>
#include <vector>

namespace platform::fs::durable {

// Whether the flushes below reach the disk. On by default; tests of process
// interruption turn it off, since the page cache outlives a killed process
// and only a power cut needs the disk.
void setEnabled(bool on);
bool enabled();

void syncFile(int fd, const std::string& path);      // data and size of an open file
void syncFile(const std::string& path);              // the same, opening the file
void syncDirectory(const std::string& dir);          // names made, renamed or removed in it
bool flushDirectory(const std::string& dir);         // the same; false, the reason in errno
// Everything written to the file system that holds `path` (one flush of the
// device for any number of files).
void syncFileSystem(const std::string& path);
// The same for every file system that holds one of `paths`, each flushed
// once however many of them it holds (directories linked to other disks
// among them).
void syncFileSystems(const std::vector<std::string>& paths);

// The directory part of a host path ("." when it has none).
std::string directoryOf(const std::string& path);

}  // namespace platform::fs::durable
