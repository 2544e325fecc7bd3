// plugin:image — images held by the host as resources: made from pixels, from encoded bytes or from
// a file, and read back.
#include <iterator>

#include "shell/core/app.h"
#include "shell/core/commands/groups.h"
#include "shell/core/image_limits.h"
#include "shell/core/os.h"

namespace shell::commands {
namespace {

// Encoded files larger than this are refused before they are read.
constexpr std::size_t kMaxImageFileBytes = 64u << 20;

// A type of its own lets Find ask the resource table for an image and refuse an id that belongs to
// another kind of resource.
struct ImageResource final : Resource {
  explicit ImageResource(DecodedImage i) : image(std::move(i)) {}
  DecodedImage image;
};

// One bad element, such as 256, -1 or 1.5, fails the whole array. An empty array passes, so
// callers must judge the length themselves.
Result<std::vector<std::uint8_t>> Bytes(const nlohmann::json& args, std::string_view name) {
  auto it = args.find(name);
  if (it == args.end()) return MakeError("missing required argument `" + std::string(name) + "`");
  if (!it->is_array()) return MakeError("argument `" + std::string(name) + "` must be an array of bytes");
  std::vector<std::uint8_t> out;
  out.reserve(it->size());
  for (const auto& b : *it) {
    if (!AsUnsigned(b) || *AsUnsigned(b) > 255)
      return MakeError("argument `" + std::string(name) + "` must be an array of bytes");
    out.push_back(static_cast<std::uint8_t>(*AsUnsigned(b)));
  }
  return out;
}

// The upper bound is checked on the 64-bit value, before the cast narrows it to 32 bits. Zero is
// refused, so an image made from pixels has at least one.
Result<std::uint32_t> Dimension(const nlohmann::json& args, std::string_view name) {
  auto it = args.find(name);
  if (it == args.end() || !AsUnsigned(*it) || *AsUnsigned(*it) == 0 || *AsUnsigned(*it) > kMaxImageSide)
    return MakeError("argument `" + std::string(name) + "` must be a whole number from 1 to " +
                     std::to_string(kMaxImageSide));
  return static_cast<std::uint32_t>(*AsUnsigned(*it));
}

// The answer is the new resource's id, which the page passes back as `rid` to the commands that go
// through Find.
CommandResult Store(const Invocation& in, DecodedImage image) {
  return nlohmann::json(in.app.resources().Add(std::make_shared<ImageResource>(std::move(image))));
}

Result<std::shared_ptr<ImageResource>> Find(const Invocation& in) {
  auto it = in.args.find("rid");
  // The range check must come before the cast: 4294967297 would otherwise be cut to 1 and could
  // name a different resource.
  if (it == in.args.end() || !AsUnsigned(*it) || *AsUnsigned(*it) > UINT32_MAX)
    return MakeError("argument `rid` must be a resource id");
  // The shared pointer keeps the image alive while the caller reads it, even if the table lets go
  // of it meanwhile.
  auto image = in.app.resources().Get<ImageResource>(static_cast<std::uint32_t>(*AsUnsigned(*it)));
  if (!image) return MakeError("resource id " + std::to_string(*AsUnsigned(*it)) + " is not an image");
  return image;
}

}  // namespace

CommandTable ImageGroup() {
  CommandTable t;
  t["new"] = [](const Invocation& in) -> CommandResult {
    auto rgba = Bytes(in.args, "rgba");
    if (!rgba) return rgba.error();
    auto width = Dimension(in.args, "width");
    if (!width) return width.error();
    auto height = Dimension(in.args, "height");
    if (!height) return height.error();
    // A 2 × 3 image needs exactly 24 bytes. Starting the product in 64 bits keeps it from
    // wrapping, as 32768 × 32768 × 4 would to 0 in 32 bits.
    if (rgba->size() != std::uint64_t{*width} * *height * 4)
      return MakeError("the pixels do not fit the size: expected width × height × 4 bytes");
    return Store(in, DecodedImage{std::move(*rgba), *width, *height});
  };
  t["from_bytes"] = [](const Invocation& in) -> CommandResult {
    auto bytes = Bytes(in.args, "bytes");
    if (!bytes) return bytes.error();
    // Width and height come from the decoder here, so the page sends none; a decoding failure
    // reaches it with the backend's own text.
    auto image = in.app.backend().DecodeImage(*bytes);
    if (!image) return image.error();
    return Store(in, std::move(*image));
  };
  t["from_path"] = [](const Invocation& in) -> CommandResult {
    auto path = StringArg(in.args, "path");
    if (!path) return path.error();
    // The limit goes to the reader, so an oversized file ends as a read failure that names the
    // path. Files may be up to 64 MiB here, while bytes sent as an array must fit the bridge's
    // limits of 16 MiB of text and 1,048,576 values.
    auto bytes = ReadWholeFile(*path, kMaxImageFileBytes);
    if (!bytes) return MakeError("failed to read image `" + *path + "`: " + bytes.error().message);
    auto image = in.app.backend().DecodeImage(*bytes);
    if (!image) return image.error();
    return Store(in, std::move(*image));
  };
  t["rgba"] = [](const Invocation& in) -> CommandResult {
    auto image = Find(in);
    if (!image) return image.error();
    // The pixels become a JSON array with one number per byte, so a 100 × 100 image answers with
    // 40,000 numbers.
    return nlohmann::json((*image)->image.rgba);
  };
  t["size"] = [](const Invocation& in) -> CommandResult {
    auto image = Find(in);
    if (!image) return image.error();
    return nlohmann::json{{"width", (*image)->image.width}, {"height", (*image)->image.height}};
  };
  return t;
}

}  // namespace shell::commands
