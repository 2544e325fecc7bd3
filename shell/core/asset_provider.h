// The asset provider: the context's frontend files behind four operations.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell {

class App;

struct CspHash {
  enum class Kind { script, style };
  Kind kind;
  std::string_view hash;
};

class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  // Called once when the event loop starts.
  virtual void Setup(App& app) = 0;
  // The file's bytes, fully decompressed into a new buffer; nothing for an unknown key or a bad stream.
  virtual std::optional<std::vector<std::uint8_t>> Get(std::string_view key) const = 0;
  // Every (key, stored bytes) pair, bytes as stored.
  virtual std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> Iter() const = 0;
  // The CSP hashes that apply to the page: global ones and the page's own.
  virtual std::vector<CspHash> CspHashes(std::string_view key) const = 0;
};

}  // namespace shell
