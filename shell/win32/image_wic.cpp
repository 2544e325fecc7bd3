// Image decoding through WIC: a stream over the caller's bytes, the decoder WIC picks by the
// data, the first frame converted to 32bpp RGBA.
#include <windows.h>
#include <wincodec.h>

#include "shell/win32/image_wic.h"

#include <cstdio>
#include <limits>
#include <new>
#include <string>

#include "shell/core/image_limits.h"

namespace shell::win32 {
namespace {

// Owns one reference to a COM interface.
template <class T>
class Com {
 public:
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p_) p_->Release();
  }
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  T** Put() { return &p_; }

 private:
  T* p_ = nullptr;
};

// What went wrong in words, with the code for whoever looks further.
std::string Describe(HRESULT hr) {
  const char* what;
  switch (hr) {
    case WINCODEC_ERR_COMPONENTNOTFOUND:
      what = "the data is not in an image format this system reads";
      break;
    case WINCODEC_ERR_UNKNOWNIMAGEFORMAT:  // no decoder took it: Wine says so for a cut-off file too
      what = "the data is damaged or not in an image format this system reads";
      break;
    case WINCODEC_ERR_BADIMAGE:
    case WINCODEC_ERR_BADHEADER:
    case WINCODEC_ERR_BADSTREAMDATA:
    case WINCODEC_ERR_STREAMREAD:
    case WINCODEC_ERR_FRAMEMISSING:
    case HRESULT_FROM_WIN32(ERROR_HANDLE_EOF):
      what = "the image data is damaged or incomplete";
      break;
    case WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT:
    case WINCODEC_ERR_UNSUPPORTEDOPERATION:
      what = "its pixel format cannot be converted to RGBA";
      break;
    case E_OUTOFMEMORY:
      what = "not enough memory";
      break;
    case CO_E_NOTINITIALIZED:
      what = "COM is not initialised on this thread";
      break;
    default:
      what = "the system's decoder failed";
  }
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  return std::string(what) + " (" + code + ")";
}

Error Failed(HRESULT hr) { return MakeError("failed to decode the image: " + Describe(hr)); }

}  // namespace

Result<DecodedImage> DecodeImageWithWic(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return MakeError("failed to decode the image: no bytes were given");
  if (bytes.size() > std::numeric_limits<DWORD>::max())
    return MakeError("failed to decode the image: the data is too large");

  Com<IWICImagingFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(factory.Put()));
  if (FAILED(hr)) return Failed(hr);

  // The stream reads the caller's buffer in place; it lives no longer than this call.
  Com<IWICStream> stream;
  if (FAILED(hr = factory->CreateStream(stream.Put()))) return Failed(hr);
  if (FAILED(hr = stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()))))
    return Failed(hr);

  Com<IWICBitmapDecoder> decoder;
  if (FAILED(hr = factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                   decoder.Put())))
    return Failed(hr);
  Com<IWICBitmapFrameDecode> frame;
  if (FAILED(hr = decoder->GetFrame(0, frame.Put()))) return Failed(hr);

  // The declared size, before any pixel is converted or allocated.
  UINT width = 0, height = 0;
  if (FAILED(hr = frame->GetSize(&width, &height))) return Failed(hr);
  if (auto fits = CheckImageSize(width, height); !fits) return fits.error();

  // 32bppRGBA is straight alpha (32bppPRGBA would be premultiplied).
  Com<IWICBitmapSource> rgba;
  if (FAILED(hr = WICConvertBitmapSource(GUID_WICPixelFormat32bppRGBA, frame.get(), rgba.Put()))) return Failed(hr);

  // CopyPixels takes the stride and the buffer size as 32-bit counts, which the size limit keeps them to.
  static_assert(kMaxImageBytes <= std::numeric_limits<UINT>::max());
  const std::uint64_t stride = std::uint64_t{width} * 4;
  const std::uint64_t total = stride * height;

  DecodedImage image;
  image.width = width;
  image.height = height;
  try {
    image.rgba.resize(static_cast<std::size_t>(total));
  } catch (const std::bad_alloc&) {
    return Failed(E_OUTOFMEMORY);
  }
  if (FAILED(hr = rgba->CopyPixels(nullptr, static_cast<UINT>(stride), static_cast<UINT>(total), image.rgba.data())))
    return Failed(hr);
  return image;
}

}  // namespace shell::win32
