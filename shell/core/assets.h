// The embedded frontend: a build-time table of Brotli-compressed files and
// the provider the platform reads it through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/core/asset_provider.h"

namespace shell {

// One frontend file: "/"-rooted key and its stored Brotli stream (no framing).
struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> stored;
};

// The CSP hashes of one page's inline scripts and styles.
struct PageCspHashes {
  std::string_view page;
  std::span<const CspHash> hashes;
};

// Perfect-hash index generated beside its entries: slot = hash & (size - 1)
// holds entry index + 1, or 0 for an empty slot. An empty index finds nothing.
struct StaticIndex {
  std::uint32_t seed = 0;
  std::span<const std::uint16_t> slots;
};

// FNV-1a over the key's bytes, started from the basis mixed with the seed.
// The generator in tools/ computes the same function.
constexpr std::uint32_t AssetKeyHash(std::uint32_t seed, std::string_view key) {
  std::uint32_t h = 2166136261u ^ seed;
  for (char c : key) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 16777619u;
  }
  return h;
}

// Immutable, all in read-only data; copying copies references only.
struct AssetTable {
  std::span<const AssetEntry> files;
  StaticIndex fileIndex;
  std::span<const CspHash> globalHashes;
  std::span<const PageCspHashes> pageHashes;
  StaticIndex pageIndex;

  const AssetEntry* Find(std::string_view key) const;
  const PageCspHashes* FindPage(std::string_view page) const;
};

// Largest file a lookup will inflate; a stream asking for more is treated as damaged.
inline constexpr std::size_t kMaxAssetSize = std::size_t{64} << 20;

// Decompresses one complete Brotli stream; nothing when it is damaged, ends
// early, has trailing bytes or would exceed `limit`.
std::optional<std::vector<std::uint8_t>> DecompressAsset(std::span<const std::uint8_t> stored,
                                                         std::size_t limit = kMaxAssetSize);

// The provider over a static table. Lookups decompress anew every time and
// may run on any thread.
class EmbeddedAssets final : public AssetProvider {
 public:
  explicit EmbeddedAssets(const AssetTable& table) : table_(table) {}

  void Setup(App& app) override;
  std::optional<std::vector<std::uint8_t>> Get(std::string_view key) const override;
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> Iter() const override;
  std::vector<CspHash> CspHashes(std::string_view page) const override;

  const AssetTable& table() const { return table_; }

 private:
  AssetTable table_;
};

}  // namespace shell
