// Z85 both ways. Bytes: encoding succeeds exactly for whole 4-byte groups, gives 5 alphabet
// characters per group, and decodes back to the same bytes. Text: decoding either round-trips
// (encoding the result gives the text back) or rejects a text that really is invalid.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "shell/core/z85.h"

namespace {

constexpr std::string_view kAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

// Independent of the decoder: length, alphabet and the 32-bit range of every group.
bool ValidZ85(std::string_view text) {
  if (text.size() % 5 != 0) return false;
  for (std::size_t i = 0; i < text.size(); i += 5) {
    std::uint64_t value = 0;
    for (std::size_t j = 0; j < 5; ++j) {
      const auto digit = kAlphabet.find(text[i + j]);
      if (digit == std::string_view::npos) return false;
      value = value * 85 + digit;
    }
    if (value > 0xFFFFFFFFu) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto encoded = shell::Z85Encode(bytes);
  FUZZ_CHECK(encoded.has_value() == (size % 4 == 0));
  if (encoded) {
    FUZZ_CHECK(encoded->size() == size / 4 * 5);
    FUZZ_CHECK(encoded->find_first_not_of(kAlphabet) == std::string::npos);
    const auto decoded = shell::Z85Decode(*encoded);
    FUZZ_CHECK(decoded && std::equal(decoded->begin(), decoded->end(), bytes.begin(), bytes.end()));
  }

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto decoded = shell::Z85Decode(text);
  FUZZ_CHECK(decoded.has_value() == ValidZ85(text));
  if (decoded) {
    FUZZ_CHECK(decoded->size() == size / 5 * 4);
    const auto again = shell::Z85Encode(*decoded);
    FUZZ_CHECK(again && *again == text);
  }
  return 0;
}
