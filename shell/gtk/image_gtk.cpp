// Image decoding through a GdkPixbufLoader fed the caller's bytes at once.
//
// Engine facts: the loader emits "size-prepared" with the declared size before it allocates
// the pixbuf ("area-prepared" follows the allocation). Asking there for a size of 0 × 0 makes
// the PNG loader fail at once; other loaders may go on, or even end without error and without a
// pixbuf, so the refusal is remembered here and wins over whatever the loader reports. A PNG whose
// data is cut short still decodes, the missing rows left blank: a 68-byte file can declare
// 20000 × 20000 pixels and would cost 1.6 GB without the check.
#include "shell/gtk/image_gtk.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <optional>
#include <string>

#include "shell/core/image_limits.h"

namespace shell::gtk {
namespace {

struct Loading {
  std::optional<Error> refused;
};

void OnSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  auto* loading = static_cast<Loading*>(data);
  auto fits = CheckImageSize(static_cast<std::uint64_t>(width < 0 ? 0 : width),
                             static_cast<std::uint64_t>(height < 0 ? 0 : height));
  if (fits) return;
  loading->refused = fits.error();
  gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// Rows of `pixbuf` (8 bits per sample, RGB or RGBA) as straight RGBA; RGB gets opaque alpha.
DecodedImage ToRgba(GdkPixbuf* pixbuf) {
  DecodedImage image;
  image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
  image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const std::size_t channels = static_cast<std::size_t>(gdk_pixbuf_get_n_channels(pixbuf));
  const std::size_t stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  image.rgba.resize(std::size_t{image.width} * image.height * 4);
  std::uint8_t* out = image.rgba.data();
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const guchar* p = pixels + y * stride;
    for (std::uint32_t x = 0; x < image.width; ++x, p += channels, out += 4) {
      out[0] = p[0];
      out[1] = p[1];
      out[2] = p[2];
      out[3] = alpha ? p[3] : 255;
    }
  }
  return image;
}

}  // namespace

Result<DecodedImage> DecodeImageWithPixbuf(std::span<const std::uint8_t> bytes) {
  // The loader takes no empty buffer: it fails without an error of its own and complains on stderr.
  if (bytes.empty()) return MakeError("failed to decode the image: no bytes were given");
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  Loading loading;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(&OnSizePrepared), &loading);
  GError* error = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
  // A loader must be closed even after a failed write; its second error adds nothing.
  const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
  std::optional<Result<DecodedImage>> out;
  if (loading.refused) {
    out = *loading.refused;
  } else if (!written || !closed) {
    out = MakeError("failed to decode the image: " + std::string(error ? error->message : "unknown error"));
  } else if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
             !pixbuf || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_n_channels(pixbuf) < 3) {
    out = MakeError("failed to decode the image");
  } else if (auto fits = CheckImageSize(static_cast<std::uint64_t>(gdk_pixbuf_get_width(pixbuf)),
                                        static_cast<std::uint64_t>(gdk_pixbuf_get_height(pixbuf)));
             !fits) {
    out = fits.error();  // a loader that never told its size
  } else {
    out = ToRgba(pixbuf);
  }
  g_clear_error(&error);
  g_object_unref(loader);
  return std::move(*out);
}

}  // namespace shell::gtk
