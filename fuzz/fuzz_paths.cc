// fuzz/fuzz_paths.cc: the path rules of the file-system layer on
// arbitrary bytes.
//
// The input is a path (a NUL ends it, as the system would). On a
// MemoryFileSystem whose current directory is /work, holding the file
// /work/a/b.cbl, the target checks:
//   - normalised_path never yields an empty text, "//", a "." segment or
//     a trailing "/" (but for "/" itself), and is idempotent;
//   - for a path with no ".." segment, display_path names the same place:
//     taken back to an absolute path, it is the input's, normalised;
//   - for such a path display_path is stable too: shown again, a shown
//     path stays as it is (with a "..", a directory that does not exist
//     is shown as written and may be resolved once the ".." is gone);
//   - descriptor_named_by gives -1 or a number whose decimal text ends the
//     input.
#include <cstdint>
#include <string>
#include <string_view>

#include "filesystem/display_path.h"
#include "filesystem/memory_file_system.h"
#include "filesystem/output_file.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace tabulon;

[[noreturn]] void fail(const char* what) { fuzzing::fail("fuzz_paths", what); }

bool has_parent_segment(std::string_view path) {
  const std::string wrapped = "/" + std::string(path) + "/";
  return wrapped.find("/../") != std::string::npos;
}

void check_normalised(std::string_view path) {
  for (const bool parents : {false, true}) {
    const std::string once = normalised_path(path, parents);
    if (once.empty()) fail("normalised path is empty");
    if (once.find("//") != std::string::npos) fail("normalised path has //");
    if (("/" + once + "/").find("/./") != std::string::npos && once != ".") {
      fail("normalised path keeps a . segment");
    }
    if (once.size() > 1 && once.back() == '/') fail("trailing / kept");
    if (normalised_path(once, parents) != once) fail("not idempotent");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string path(reinterpret_cast<const char*>(data), size);
  path = path.substr(0, path.find('\0'));
  if (path.empty()) return 0;
  check_normalised(path);

  MemoryFileSystem files;
  files.add_file("/work/a/b.cbl", "");
  const std::string shown = display_path(files, path);
  if (shown.empty()) fail("display path is empty");
  if (!has_parent_segment(path)) {
    if (display_path(files, shown) != shown) fail("display path not stable");
    const auto absolute = [](std::string_view p) {
      return normalised_path(
          p[0] == '/' ? std::string(p) : "/work/" + std::string(p), true);
    };
    if (absolute(shown) != absolute(path)) fail("display path moved");
  }

  const int descriptor = descriptor_named_by(path);
  if (descriptor < -1) fail("descriptor below -1");
  if (descriptor > 2 && !path.ends_with(std::to_string(descriptor))) {
    fail("descriptor not the input's number");
  }
  return 0;
}
