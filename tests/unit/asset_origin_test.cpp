// Path resolution on the local asset origin.
#include "shell/core/asset_origin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "embedded_assets.h"
#include "fixture_assets.h"
#include "shell/core/assets.h"

namespace {

TEST(AssetKeyForPath, FollowsTheSteps) {
  struct Case {
    // Strings with a length, not C strings, because one expected key holds a zero byte: "/a%00b"
    // must give four bytes.
    std::string path, key;
  };
  // An escaped slash separates parts just as a plain one does, so "/a%2Fb" becomes "/a/b". A
  // percent sign without two hex digits after it stays as it is: in "/%%41" the first one is
  // followed by another percent sign and is kept, then "%41" becomes "A".
  const Case cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"//", "/index.html"},
      {"/./", "/index.html"},
      {"index.html", "/index.html"},
      {"/index", "/index"},
      {"/a/b/", "/a/b"},
      {"/a/b//", "/a/b"},  // only one trailing slash is dropped; the empty part vanishes
      {"/a//b", "/a/b"},
      {"/a/./b", "/a/b"},
      {"/a%2Fb", "/a/b"},
      {"/a%2fb", "/a/b"},
      {"/%41%62", "/Ab"},
      {"/a%20b.txt", "/a b.txt"},
      {"/%2e%2e/x", "/../x"},  // ".." is only a name in a key; nothing resolves it
      {"/%", "/%"},
      {"/%4", "/%4"},
      {"/%zz", "/%zz"},
      {"/%%41", "/%A"},
      {"/a%00b", std::string("/a\0b", 4)},
      {"/%ff%fe", "/\xff\xfe"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shell::AssetKeyForPath(c.path), c.key) << "path '" << c.path << "'";
  }
}

// Every lookup the resolver makes, so a test can see what a path reached.
class RecordingProvider final : public shell::AssetProvider {
 public:
  explicit RecordingProvider(const shell::AssetTable& table) : inner_(table) {}
  // ADD_FAILURE marks the test as failed but lets it go on, so an unexpected call shows up without
  // a crash.
  void Setup(shell::App&) override { ADD_FAILURE() << "set-up is not the resolver's business"; }
  std::optional<std::vector<std::uint8_t>> Get(std::string_view key) const override {
    // Recorded before the lookup, so misses are kept too. Get is const, which is why the list is
    // mutable.
    asked.emplace_back(key);
    return inner_.Get(key);
  }
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> Iter() const override {
    ADD_FAILURE() << "listing is not needed to resolve a path";
    return {};
  }
  std::vector<shell::CspHash> CspHashes(std::string_view) const override { return {}; }
  mutable std::vector<std::string> asked;

 private:
  shell::EmbeddedAssets inner_;
};

struct Expect {
  std::string path;
  std::string key;
  std::string_view type;
};

// Resolves each path and checks both the answer and the way to it. The body is compared with a
// direct lookup of the expected key, so a right key with the wrong content fails as well.
void CheckChain(const shell::AssetTable& table, const std::vector<Expect>& cases) {
  const shell::EmbeddedAssets direct(table);
  for (const Expect& c : cases) {
    // A new recorder for each path, so the count and the last key below belong to this path alone.
    RecordingProvider assets(table);
    auto answer = shell::ResolveAssetPath(assets, c.path);
    ASSERT_TRUE(answer.has_value()) << "path '" << c.path << "'";
    EXPECT_EQ(answer->key, c.key) << "path '" << c.path << "'";
    EXPECT_EQ(answer->contentType, c.type) << "path '" << c.path << "'";
    EXPECT_EQ(answer->body, *direct.Get(c.key));
    // At most the four keys of the chain were asked, all "/"-rooted table keys.
    EXPECT_LE(assets.asked.size(), 4u);
    // The resolver must stop at its first hit: the last key asked is the one it answers with.
    EXPECT_EQ(assets.asked.back(), c.key);
    for (const std::string& key : assets.asked) EXPECT_EQ(key.front(), '/') << key;
  }
}

// The rows reach each step of the chain: the key itself ("/app.js"), the key with ".html"
// ("/about"), the key with "/index.html" ("/docs"), and last the root page for a path that matches
// nothing ("/missing/deeper/path/").
TEST(ResolveAssetPath, ChainPicksTheFirstHit) {
  CheckChain(veltarin_test_fixture::EmbeddedAssets(),
             {
                 {"/", "/index.html", "text/html"},
                 {"", "/index.html", "text/html"},
                 {"/index", "/index.html", "text/html"},
                 {"/index.html", "/index.html", "text/html"},
                 {"/about", "/about.html", "text/html"},
                 {"/about/", "/about.html", "text/html"},
                 {"/about.html", "/about.html", "text/html"},
                 {"/docs", "/docs/index.html", "text/html"},
                 {"/docs/", "/docs/index.html", "text/html"},
                 {"/app.js", "/app.js", "text/javascript"},
                 {"/a%20b.txt", "/a b.txt", "text/plain"},
                 {"/docs%2Findex.html", "/docs/index.html", "text/html"},
                 {"/missing/deeper/path/", "/index.html", "text/html"},
                 {"/app.js/", "/app.js", "text/javascript"},
             });
}

// The product's table holds just "/index.html", so parent steps, drive letters, zero bytes and
// invalid UTF-8 all miss and fall through to that page. None of them may fail or reach another
// key.
TEST(ResolveAssetPath, EveryPathOfTheProductAnswersThePlaceholder) {
  // One part of 200,000 letters, and below it 5,000 parts of "/..": neither length nor depth may
  // add lookups beyond the four that CheckChain permits.
  const std::string longPath = "/" + std::string(200000, 'a');
  std::string manyParts;
  for (int i = 0; i < 5000; ++i) manyParts += "/..";
  std::vector<Expect> cases;
  for (const std::string& path : std::vector<std::string>{
           "/", "/index", "/index.html", "/a/b/c", "/a/b/c/", "/index.htm", "/..", "/../..",
           "/../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd", "/..%2f..%2fetc%2fpasswd",
           "/%2E%2E%5C%2E%2E%5Cwin.ini", "/C:\\Windows\\win.ini", "/index.html%00.png",
           std::string("/\0/x", 4), "/%00", "/\xc3\x28", "/%c3%28", "/\xff", "/%", "/%g1",
           "/index.html?x=1#y", "/~user/.ssh/id_rsa", "file:///etc/passwd", longPath,
           manyParts}) {
    cases.push_back({path, "/index.html", "text/html"});
  }
  CheckChain(veltarin::EmbeddedAssets(), cases);
}

// The one file is also the last fallback. When it cannot be decompressed, "/x" has nothing left to
// fall back on and gets no answer, rather than an empty or partial page.
TEST(ResolveAssetPath, DamagedPageMeansNotFoundEverywhere) {
  const auto good = veltarin::EmbeddedAssets().files[0].stored;
  std::vector<std::uint8_t> cut(good.begin(), good.end() - 1);
  const shell::AssetEntry entry{"/index.html", cut};
  const std::uint16_t slot = 1;
  shell::AssetTable table;
  // The table only points at entry and slot, so both must outlive the provider built on it.
  table.files = {&entry, 1};
  table.fileIndex = shell::StaticIndex{0, {&slot, 1}};
  const shell::EmbeddedAssets assets(table);
  for (const char* path : {"/", "/index.html", "/x"}) {
    EXPECT_FALSE(shell::ResolveAssetPath(assets, path).has_value()) << path;
  }
}

TEST(ContentTypeForKey, ByExtension) {
  // The extension is matched without regard to case and taken from the last part of the path:
  // "/dir.html/file" has none. A name that is nothing but an extension, "/.html", still counts,
  // and an unknown one gives the general binary type.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},      {"/INDEX.HTM", "text/html"},
      {"/s.css", "text/css"},            {"/m.mjs", "text/javascript"},
      {"/d.json", "application/json"},   {"/i.svg", "image/svg+xml"},
      {"/w.wasm", "application/wasm"},   {"/f.woff2", "font/woff2"},
      {"/noext", "application/octet-stream"}, {"/dir.html/file", "application/octet-stream"},
      {"/x.exe", "application/octet-stream"},  {"/.html", "text/html"},
  };
  for (const auto& [key, type] : cases) EXPECT_EQ(shell::ContentTypeForKey(key), type) << key;
}

}  // namespace

TEST(AssetRequestAllowed, OnlyTheAssetOriginsOwnScriptsAndRequestsWithoutAnOrigin) {
  constexpr std::string_view kAssets = "veltarin://localhost";
  struct Case {
    // A missing origin and an empty one are different cases: nullopt is allowed, "" is refused.
    // The match is on the whole string, so an address that only begins with the asset origin is
    // refused too.
    std::optional<std::string_view> origin;
    bool allowed;
  } cases[] = {
      {std::nullopt, true},                     // a navigation, an image, a frame
      {"veltarin://localhost", true},           // a local page's own fetch
      {"https://app.example", false},           // the hosted page's XMLHttpRequest
      {"http://127.0.0.1:8080", false},
      {"null", false},                          // a sandboxed frame or a data: page
      {"", false},
      {"veltarin://localhost.evil", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shell::AssetRequestAllowed(c.origin, kAssets), c.allowed) << c.origin.value_or("(none)");
}
