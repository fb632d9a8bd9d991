// A directory mounted on another one for the length of a test (a bind
// mount), for tests of code that must tell a mount point from its own
// directory. Mounting needs the rights of the system's administrator and a
// system that lets a test mount at all (a container may not): a test checks
// mounted() and skips when it is false.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <string>

namespace test_support {

class BindMount {
 public:
  BindMount(const std::string& from, const std::string& at) : at_(at) {
    mounted_ = ::mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0;
    error_ = mounted_ ? 0 : errno;
  }
  ~BindMount() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;

  bool mounted() const { return mounted_; }
  int error() const { return error_; }

 private:
  std::string at_;
  bool mounted_ = false;
  int error_ = 0;
};

}  // namespace test_support
