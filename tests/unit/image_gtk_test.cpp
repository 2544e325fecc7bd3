// The GdkPixbuf decoder: straight RGBA out, and pictures over the size limits refused from their
// header, before the loader allocates their pixels. No display is needed.
#include "shell/gtk/image_gtk.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void Chunk(Bytes& out, const char* kind, const Bytes& body) {
  Put32(out, static_cast<std::uint32_t>(body.size()));
  Bytes typed(kind, kind + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  out.insert(out.end(), typed.begin(), typed.end());
  Put32(out, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// An 8-bit PNG (colour type 2: RGB, 6: RGBA) declaring `width` × `height`, whose compressed data is
// `raw` (filter byte and samples per row); it may hold far fewer rows than it declares.
Bytes Png(std::uint32_t width, std::uint32_t height, std::uint8_t colour, const Bytes& raw) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes header;
  Put32(header, width);
  Put32(header, height);
  header.insert(header.end(), {8, colour, 0, 0, 0});
  Chunk(out, "IHDR", header);
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(size);
  EXPECT_EQ(compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
  packed.resize(size);
  Chunk(out, "IDAT", packed);
  Chunk(out, "IEND", {});
  return out;
}

long StatusKib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  ADD_FAILURE() << "no " << field;
  return 0;
}

TEST(PixbufDecoder, GivesStraightRgba) {
  // Half-transparent pixels keep their colours (not premultiplied); RGB gets opaque alpha.
  const Bytes rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0};
  auto image = shell::gtk::DecodeImageWithPixbuf(Png(3, 1, 6, [&] {
    Bytes raw = {0};
    raw.insert(raw.end(), rgba.begin(), rgba.end());
    return raw;
  }()));
  ASSERT_TRUE(image) << image.error().message;
  EXPECT_EQ(image->width, 3u);
  EXPECT_EQ(image->height, 1u);
  EXPECT_EQ(image->rgba, rgba);

  // Two rows of an odd width: the loader pads RGB rows, the result has none.
  image = shell::gtk::DecodeImageWithPixbuf(Png(3, 2, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18}));
  ASSERT_TRUE(image) << image.error().message;
  EXPECT_EQ(image->rgba, (Bytes{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255}));

  const std::string junk = "not an image at all";
  auto bad = shell::gtk::DecodeImageWithPixbuf(Bytes(junk.begin(), junk.end()));
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message.starts_with("failed to decode the image: ")) << bad.error().message;
  bad = shell::gtk::DecodeImageWithPixbuf({});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "failed to decode the image: no bytes were given");
}

TEST(PixbufDecoder, RefusesAHugeDeclaredPictureBeforeAllocatingIt) {
  struct Case {
    std::uint32_t width, height;
    const char* refusal;
  } const cases[] = {
      {100000, 100000, "it is 100000 × 100000 pixels, more than 65535 on a side"},
      {65536, 1, "it is 65536 × 1 pixels, more than 65535 on a side"},
      // Sides the loader takes, 1.6 GB of pixels: without the check the loader turns the few bytes
      // below into a blank picture of that size.
      {20000, 20000, "it is 20000 × 20000 pixels, more than 268435456 bytes as RGBA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal);
    const Bytes file = Png(c.width, c.height, 6, Bytes(16, 0));
    ASSERT_LT(file.size(), 100u);
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const long before = StatusKib("VmRSS");
    auto image = shell::gtk::DecodeImageWithPixbuf(file);
    const long peak = StatusKib("VmHWM");
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().message, std::string("failed to decode the image: ") + c.refusal);
    EXPECT_LT(peak - before, 64 * 1024) << "resident memory rose by " << peak - before << " KiB";
  }
}

}  // namespace
