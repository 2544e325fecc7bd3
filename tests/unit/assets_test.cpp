// The embedded asset table, its provider and the default window icon.
#include "shell/core/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "embedded_assets.h"
#include "fixture_assets.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. An unreadable file
// therefore fails the test but still returns, with empty bytes.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }

Bytes Compress(const Bytes& data, int quality = 11) {
  // size goes in as the room available and comes back as the length written, to which the buffer
  // is then cut.
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
  Bytes out(size);
  EXPECT_TRUE(BrotliEncoderCompress(quality, 22, BROTLI_MODE_GENERIC, data.size(), data.data(),
                                    &size, out.data()));
  out.resize(size);
  return out;
}

class ProductAssets : public ::testing::Test {
 protected:
  // The embedded table under test, next to the page read from disk as the reference. Both are made
  // anew for each test.
  shell::EmbeddedAssets assets{veltarin::EmbeddedAssets()};
  Bytes page = ReadFile(PLACEHOLDER_PAGE);
};

TEST_F(ProductAssets, IndexIsThePageByteForByte) {
  auto got = assets.Get("/index.html");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, page);
  EXPECT_NE(AsText(*got).find("</html>\r\n"), std::string::npos);

  // Every call decompresses into a fresh buffer of its own.
  auto again = assets.Get("/index.html");
  ASSERT_TRUE(again.has_value());
  // got still owns its buffer here, so a different address proves there are two.
  EXPECT_NE(again->data(), got->data());
  EXPECT_EQ(*again, *got);
}

TEST_F(ProductAssets, KeysAreExact) {
  // The provider does no tidying of its own: "/" and "index.html" miss here, though the resolver
  // turns both into "/index.html" before it asks.
  for (const char* key : {"/index.htm", "index.html", "/index.html/", "/INDEX.HTML", "", "/"}) {
    EXPECT_FALSE(assets.Get(key).has_value()) << key;
  }
  // The explicit length 12 takes in the zero byte after the 11 characters; without it the view
  // would end at the zero and match.
  EXPECT_FALSE(assets.Get(std::string_view("/index.html\0", 12)).has_value());
}

TEST_F(ProductAssets, ListingHandsOutTheStoredStream) {
  const auto listing = assets.Iter();
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_EQ(listing[0].first, "/index.html");
  const auto& stored = veltarin::EmbeddedAssets().files[0].stored;
  // The same address means the listing neither copies nor decompresses.
  EXPECT_EQ(listing[0].second.data(), stored.data());
  EXPECT_EQ(listing[0].second.size(), stored.size());
  EXPECT_LT(stored.size(), page.size());
  // WBITS in the stream header: a set bit, then 22 - 17 = 5 in the next three.
  EXPECT_EQ(stored[0] & 0x0F, 0x0B);
  auto decoded = shell::DecompressAsset(listing[0].second);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, page);
}

TEST_F(ProductAssets, NoCspHashesForAnyPage) {
  EXPECT_TRUE(assets.CspHashes("/index.html").empty());
  EXPECT_TRUE(assets.CspHashes("/other.html").empty());
  // The table is checked as well, so a provider that ignored its hashes could not make this pass.
  EXPECT_TRUE(assets.table().globalHashes.empty());
  EXPECT_TRUE(assets.table().pageHashes.empty());
}

TEST_F(ProductAssets, PlaceholderPageHasItsFixedShape) {
  const std::string text = AsText(page);
  ASSERT_GE(text.size(), 3u);
  EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF");
  // Searching backwards from position 0 can only match at the very start, so this tests the
  // prefix.
  EXPECT_EQ(text.rfind("<!doctype html>\r\n<html lang=\"ru\">\r\n", 0), 0u);
  std::size_t lines = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ASSERT_GT(i, 0u);
      EXPECT_EQ(text[i - 1], '\r') << "bare LF at byte " << i;
      ++lines;
    }
  }
  EXPECT_EQ(lines, 20u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_NE(text.find("    <title>Вельтарин</title>\r\n"), std::string::npos);
  EXPECT_NE(text.find("      html, body { height: 100%; margin: 0; background: #465fff; }\r\n"),
            std::string::npos);
  std::string address = SERVICE_URL;
  // The service address ends in a slash and the page has it without one, so the slash is taken off
  // before the comparison.
  ASSERT_EQ(address.back(), '/');
  address.pop_back();
  EXPECT_NE(text.find("      location.replace(\"" + address + "\");\r\n"), std::string::npos);
}

// A table like the generated one, over streams the test controls.
struct OneFileTable {
  // The table points into this object's own members, so the object must outlive any provider over
  // it. A copy's table would still point into the original.
  explicit OneFileTable(Bytes stream) : stored(std::move(stream)) {
    entry = shell::AssetEntry{"/index.html", stored};
    slot = 1;
    table.files = {&entry, 1};
    table.fileIndex = shell::StaticIndex{0, {&slot, 1}};
  }
  Bytes stored;
  shell::AssetEntry entry;
  std::uint16_t slot;
  shell::AssetTable table;
};

TEST_F(ProductAssets, DamagedOrTruncatedStreamGivesNothing) {
  const auto good = veltarin::EmbeddedAssets().files[0].stored;
  const Bytes original(good.begin(), good.end());

  Bytes truncated(original.begin(), original.end() - 3);
  Bytes empty;
  Bytes trailing = original;
  // The stream itself is complete here; the one byte left over after its end is enough to refuse
  // it.
  trailing.push_back(0);
  Bytes flipped = original;
  flipped[0] ^= 0x0F;  // a window size the format does not allow
  Bytes garbage(original.size(), 0xFF);

  for (const Bytes* bad : {&truncated, &empty, &trailing, &flipped, &garbage}) {
    OneFileTable damaged(*bad);
    shell::EmbeddedAssets provider(damaged.table);
    EXPECT_FALSE(provider.Get("/index.html").has_value()) << "stream of " << bad->size() << " bytes";
    EXPECT_EQ(provider.Iter().size(), 1u);  // still listed, as stored
  }
}

TEST(DecompressAsset, StopsAtTheOutputLimit) {
  const Bytes big(1 << 20, 'a');  // a megabyte that compresses to a few bytes
  const Bytes stream = Compress(big);
  // Shows that the size of the input gives no warning of the output: under 100 bytes stand for
  // 1,048,576.
  ASSERT_LT(stream.size(), 100u);
  EXPECT_FALSE(shell::DecompressAsset(stream, 4096).has_value());
  // The limit is inclusive: 1,048,575 is one byte short and gives nothing, while the exact size
  // below succeeds.
  EXPECT_FALSE(shell::DecompressAsset(stream, big.size() - 1).has_value());
  auto whole = shell::DecompressAsset(stream, big.size());
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(*whole, big);
}

TEST(FixtureAssets, PerfectHashFindsEveryKeyAndOnlyThose) {
  const shell::AssetTable& table = veltarin_test_fixture::EmbeddedAssets();
  ASSERT_EQ(table.files.size(), 5u);
  for (const auto& entry : table.files) {
    // Compares addresses, so Find must return the table's own entry.
    EXPECT_EQ(table.Find(entry.key), &entry) << entry.key;
    std::string near(entry.key);
    // Flips the lowest bit of the last character, so "/index.html" becomes "/index.htmm". A hash
    // can send an unknown key to a used slot, so Find has to compare the key as well.
    near.back() ^= 1;
    EXPECT_EQ(table.Find(near), nullptr) << near;
  }
  shell::EmbeddedAssets assets(table);
  auto spaced = assets.Get("/a b.txt");
  ASSERT_TRUE(spaced.has_value());
  EXPECT_EQ(AsText(*spaced), "spaced name\n");
  EXPECT_TRUE(assets.Get("/docs/index.html").has_value());
  // Falling back from a folder to its index page is the resolver's work, not the provider's.
  EXPECT_FALSE(assets.Get("/docs").has_value());
}

// A second, independent PNG decoder for the ico's first image: libpng.
Bytes DecodeFirstIcoImage(const Bytes& ico, std::uint32_t& width, std::uint32_t& height) {
  auto le32 = [&](std::size_t at) {
    return std::uint32_t(ico[at]) | std::uint32_t(ico[at + 1]) << 8 |
           std::uint32_t(ico[at + 2]) << 16 | std::uint32_t(ico[at + 3]) << 24;
  };
  // 22 bytes are the 6-byte ico header and one 16-byte directory entry.
  EXPECT_GE(ico.size(), 22u);
  // Within that first entry the image's size is at byte 8 and its offset, counted from the start
  // of the file, at byte 12.
  const std::uint32_t size = le32(6 + 8), offset = le32(6 + 12);
  // Widened before adding, so that with a 64-bit size_t the sum cannot wrap at 32 bits.
  EXPECT_LE(std::size_t{offset} + size, ico.size());

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&image, ico.data() + offset, size));
  // Must be set between the two read calls: the buffer size is worked out from it, and libpng
  // converts to it. With four bytes a pixel, 32 by 32 makes the 4096 bytes expected below.
  image.format = PNG_FORMAT_RGBA;
  Bytes pixels(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  width = image.width;
  height = image.height;
  return pixels;
}

TEST(DefaultWindowIcon, IsTheIcosFirstImage) {
  const shell::Icon icon = veltarin::DefaultWindowIcon();
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  EXPECT_TRUE(shell::ValidateIcon(icon).ok());

  std::uint32_t w = 0, h = 0;
  const Bytes fresh = DecodeFirstIcoImage(ReadFile(ICON_FILE), w, h);
  EXPECT_EQ(w, 32u);
  EXPECT_EQ(h, 32u);
  // Pixel for pixel the same as libpng's result, so a mistake in the embedded pixels cannot hide
  // behind the right size.
  EXPECT_EQ(Bytes(icon.rgba.begin(), icon.rgba.end()), fresh);

  int clear = 0;
  // Alpha is the fourth byte of each pixel, so the walk starts at 3 and counts the fully
  // transparent ones.
  for (std::size_t i = 3; i < icon.rgba.size(); i += 4) clear += icon.rgba[i] == 0;
  EXPECT_EQ(clear, 24);
  EXPECT_EQ(Bytes(icon.rgba.begin(), icon.rgba.begin() + 4), Bytes(4, 0));
  // The four corners are the clear ones.
  for (std::size_t px : {0u, 31u, 31u * 32u, 32u * 32u - 1u}) {
    // Pixel 31, the end of the top row, has its alpha at byte 127; pixel 1023, the last, at byte
    // 4095.
    EXPECT_EQ(icon.rgba[px * 4 + 3], 0) << "pixel " << px;
  }
}

}  // namespace
