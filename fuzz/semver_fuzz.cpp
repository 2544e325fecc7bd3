// Any text as a version: an accepted version prints back as exactly the text it came from
// (the grammar has one spelling per version), and that text parses back equal.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "shell/core/semver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto version = shell::ParseSemver(text);
  if (!version) {
    FUZZ_CHECK(!version.error().message.empty());
    return 0;
  }
  const std::string printed = version->ToString();
  FUZZ_CHECK(printed == text);
  const auto again = shell::ParseSemver(printed);
  FUZZ_CHECK(again.ok() && *again == *version);
  return 0;
}
