// Damaged Brotli streams in the asset table. A stored entry that does not decode as exactly one
// complete stream answers nothing, and then every path on the asset origin finds nothing; one
// that decodes gives what the library's own one-shot decoder gives, within the size limit.
#include <brotli/decode.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "shell/core/asset_origin.h"
#include "shell/core/assets.h"

namespace {

constexpr std::size_t kLimit = 1 << 20;  // keeps each run quick; the limit logic is the same

}  // namespace

// Input: one byte choosing a small output limit (0: the full limit), then the stored stream.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t small = data[0] == 0 ? kLimit : std::size_t{data[0]} * 16;
  const std::span<const std::uint8_t> stored(data + 1, size - 1);

  const auto full = shell::DecompressAsset(stored, kLimit);
  if (full) FUZZ_CHECK(full->size() <= kLimit);

  // Reference: the one-shot decoder; trailing bytes after the stream count as damage for us.
  static std::vector<std::uint8_t> ref(kLimit);
  std::size_t ref_size = ref.size();
  const bool ref_ok = BrotliDecoderDecompress(stored.size(), stored.data(), &ref_size, ref.data()) ==
                      BROTLI_DECODER_RESULT_SUCCESS;
  if (full) {
    FUZZ_CHECK(ref_ok && ref_size == full->size());
    FUZZ_CHECK(std::equal(full->begin(), full->end(), ref.begin()));
  }

  // A smaller limit gives the same bytes when they fit, and nothing when they do not.
  const auto limited = shell::DecompressAsset(stored, small);
  if (full) FUZZ_CHECK(limited.has_value() == (full->size() <= small));
  if (limited) FUZZ_CHECK(full && *limited == *full);

  // The same stream as the one entry of a table.
  static const std::uint16_t slots[1] = {1};
  const shell::AssetEntry entry{"/index.html", stored};
  const shell::AssetTable table{std::span(&entry, 1), shell::StaticIndex{0, slots}, {}, {}, {}};
  const shell::EmbeddedAssets assets(table);
  // Streams that fail only for this run's limit would inflate up to the table's; skip those.
  if (!full && !ref_ok) return 0;
  const auto got = assets.Get("/index.html");
  const auto answer = shell::ResolveAssetPath(assets, "/some/deep/path/");
  if (full) {
    FUZZ_CHECK(got && *got == *full);
    FUZZ_CHECK(answer && answer->key == "/index.html" && answer->body == *full);
  } else if (ref_ok) {
    // A complete stream with bytes after it: damaged for us.
    FUZZ_CHECK(!got && !answer);
  }
  return 0;
}
