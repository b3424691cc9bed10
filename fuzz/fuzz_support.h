// fuzz/fuzz_support.h: what the fuzz targets share.
//
// A finding is reported on stderr and ends the process with abort, which
// libFuzzer records as a crash with the input that caused it.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tabulon::fuzzing {

[[noreturn]] inline void fail(const char* target, const char* what) {
  std::fprintf(stderr, "%s: %s\n", target, what);
  std::abort();
}

// The file that holds one input, rewritten for every input: an anonymous
// memory file, opened again through its /proc name, where the system has
// them; else a file in /tmp named by the process.
class InputFile {
 public:
  InputFile() {
    descriptor_ = ::memfd_create("tabulon-fuzz", MFD_CLOEXEC);
    if (descriptor_ >= 0) {
      name_ = "/proc/self/fd/" + std::to_string(descriptor_);
      if (::access(name_.c_str(), R_OK) == 0) return;
      ::close(descriptor_);
      descriptor_ = -1;
    }
    name_ = "/tmp/tabulon-fuzz." + std::to_string(::getpid());
  }
  ~InputFile() {
    if (descriptor_ < 0) ::unlink(name_.c_str());
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  void put(const std::string& bytes) {
    if (descriptor_ >= 0) {
      if (::ftruncate(descriptor_, 0) != 0 ||
          ::pwrite(descriptor_, bytes.data(), bytes.size(), 0) !=
              static_cast<ssize_t>(bytes.size())) {
        fail("fuzz", "cannot write the memory file");
      }
      return;
    }
    std::FILE* file = std::fopen(name_.c_str(), "wb");
    if (file == nullptr ||
        std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
      fail("fuzz", "cannot write the input file");
    }
  }

  // The file's name in a space-padded field, as the text files take it.
  template <std::size_t N>
  std::array<char, N> name_field() const {
    std::array<char, N> field;
    field.fill(' ');
    if (name_.size() > N) fail("fuzz", "input file name too long");
    std::memcpy(field.data(), name_.data(), name_.size());
    return field;
  }

 private:
  int descriptor_ = -1;
  std::string name_;
};

}  // namespace tabulon::fuzzing
