/*
 * Looks up embedded files and page hashes through prebuilt hash indexes, and inflates a file each
 * time it is asked for. EmbeddedAssets passes a key to AssetTable, which finds the entry through
 * FindStatic, and DecompressAsset then unpacks the stored stream into a buffer the caller owns.
 * The lookups change nothing in the table, and each decompression has its own decoder.
 */
#include "shell/core/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace shell {
namespace {

// The mask works as a remainder only if the slot count is a power of two. With 8 slots, hash 29
// falls in slot 5, and a 3 stored there means entries[2]. An unknown key can land on a used slot
// too, so the final key comparison decides.
template <class T, class KeyOf>
const T* FindStatic(std::span<const T> entries, const StaticIndex& index, std::string_view key,
                    KeyOf keyOf) {
  if (index.slots.empty()) return nullptr;
  const std::size_t slot = AssetKeyHash(index.seed, key) & (index.slots.size() - 1);
  const std::size_t at = index.slots[slot];
  if (at == 0 || at > entries.size()) return nullptr;
  const T& entry = entries[at - 1];
  return keyOf(entry) == key ? &entry : nullptr;
}

struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

}  // namespace

const AssetEntry* AssetTable::Find(std::string_view key) const {
  return FindStatic(files, fileIndex, key, [](const AssetEntry& e) { return e.key; });
}

const PageCspHashes* AssetTable::FindPage(std::string_view page) const {
  return FindStatic(pageHashes, pageIndex, page, [](const PageCspHashes& e) { return e.page; });
}

// The decoder keeps its place between rounds, with availIn and nextIn tracking the input not yet
// consumed. A limit of 0 fails at once, even for an empty file.
std::optional<std::vector<std::uint8_t>> DecompressAsset(std::span<const std::uint8_t> stored,
                                                         std::size_t limit) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return std::nullopt;

  std::vector<std::uint8_t> out;
  std::size_t availIn = stored.size();
  const std::uint8_t* nextIn = stored.data();
  for (;;) {
    // Grow in steps so a small file costs a small buffer and a bomb stops at the limit.
    const std::size_t used = out.size();
    if (used >= limit) return std::nullopt;
    // The buffer grows by 4096, then doubles: 4096, 8192, 16384. With a limit of 10000 the third
    // step is cut to 1808.
    const std::size_t step = std::min<std::size_t>(limit - used, used < 4096 ? 4096 : used);
    out.resize(used + step);
    std::size_t availOut = step;
    // Taken anew each round, because the resize may have moved the buffer.
    std::uint8_t* nextOut = out.data() + used;
    const BrotliDecoderResult r = BrotliDecoderDecompressStream(state.get(), &availIn, &nextIn,
                                                                &availOut, &nextOut, nullptr);
    // Drops the unwritten tail, so out.size() is again the exact number of bytes produced.
    out.resize(used + (step - availOut));
    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // The entry is exactly one stream; bytes after its end mean damage.
        if (availIn != 0) return std::nullopt;
        out.shrink_to_fit();
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the stream ends early
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

void EmbeddedAssets::Setup(App&) {}

// An unknown key and a damaged stream give the same empty result, so a caller cannot tell them
// apart.
std::optional<std::vector<std::uint8_t>> EmbeddedAssets::Get(std::string_view key) const {
  const AssetEntry* entry = table_.Find(key);
  if (!entry) return std::nullopt;
  return DecompressAsset(entry->stored);
}

std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> EmbeddedAssets::Iter() const {
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> out;
  out.reserve(table_.files.size());
  for (const AssetEntry& e : table_.files) out.emplace_back(e.key, e.stored);
  return out;
}

// Global hashes come first, and a page without its own entry gets just those.
std::vector<CspHash> EmbeddedAssets::CspHashes(std::string_view page) const {
  std::vector<CspHash> out(table_.globalHashes.begin(), table_.globalHashes.end());
  if (const PageCspHashes* own = table_.FindPage(page)) {
    out.insert(out.end(), own->hashes.begin(), own->hashes.end());
  }
  return out;
}

}  // namespace shell
