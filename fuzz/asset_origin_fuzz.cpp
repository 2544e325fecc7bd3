// Request paths on the local asset origin, against the product's own embedded table. Every
// path answers, and only ever with a table entry: the placeholder page, byte for byte, as HTML.
// The key a path turns into is "/"-rooted with no empty or "." components.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "embedded_assets.h"
#include "fuzz/fuzz_check.h"
#include "shell/core/asset_origin.h"

namespace {

std::vector<std::uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::vector<std::uint8_t>& Page() {
  static const std::vector<std::uint8_t> page = ReadFile(FUZZ_PLACEHOLDER_PAGE);
  return page;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FUZZ_CHECK(!Page().empty());
  const shell::EmbeddedAssets assets(veltarin::EmbeddedAssets());
  FUZZ_CHECK(assets.Iter().size() == 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const shell::EmbeddedAssets assets(veltarin::EmbeddedAssets());

  const std::string key = shell::AssetKeyForPath(path);
  FUZZ_CHECK(key.starts_with('/') && !key.ends_with('/'));
  FUZZ_CHECK(key.find("//") == std::string::npos);
  FUZZ_CHECK(key.find("/./") == std::string::npos && !key.ends_with("/."));

  const auto answer = shell::ResolveAssetPath(assets, path);
  FUZZ_CHECK(answer.has_value());
  FUZZ_CHECK(answer->key == "/index.html");
  FUZZ_CHECK(answer->contentType == "text/html");
  FUZZ_CHECK(answer->body == Page());

  // The same text as a table key: only the one entry answers.
  const auto direct = assets.Get(path);
  FUZZ_CHECK(direct.has_value() == (path == "/index.html"));
  return 0;
}
