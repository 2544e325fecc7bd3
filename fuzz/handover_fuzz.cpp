// A later launch's hand-over as the running instance reads it from its socket. Whatever is
// accepted is whole, says only what the window may be given, and reads back the same once
// written again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "shell/core/handover.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = shell::ParseHandover(text);
  if (!parsed) return 0;
  FUZZ_CHECK(shell::HandoverComplete(text));
  FUZZ_CHECK(text.size() <= shell::kMaxHandoverMessage);
  FUZZ_CHECK(shell::CleanStartupId(parsed->startup_id) == parsed->startup_id);
  FUZZ_CHECK(shell::CleanStartupId(parsed->activation_token) == parsed->activation_token);
  FUZZ_CHECK(!parsed->profile || parsed->profile->empty() || parsed->profile->starts_with('/'));
  FUZZ_CHECK(!parsed->profile || parsed->profile->find('\n') == std::string::npos);
  const auto again = shell::ParseHandover(shell::FormatHandover(*parsed));
  FUZZ_CHECK(again && again->startup_id == parsed->startup_id && again->profile == parsed->profile &&
             again->activation_token == parsed->activation_token);
  return 0;
}
