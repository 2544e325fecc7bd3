// plugin:resources — closing the host objects a page holds by number.
#include <cstdint>

#include "shell/core/app.h"
#include "shell/core/commands/groups.h"

namespace shell::commands {

CommandTable ResourcesGroup() {
  CommandTable t;
  t["close"] = [](const Invocation& in) -> CommandResult {
    auto it = in.args.find("rid");
    // The range is checked before the cast narrows to 32 bits; otherwise 4294967296 would turn
    // into 0 and name a different resource.
    if (it == in.args.end() || !AsUnsigned(*it) || *AsUnsigned(*it) > UINT32_MAX)
      return MakeError("argument `rid` must be a resource id");
    // A false result from Close becomes an error; success answers null.
    if (!in.app.resources().Close(static_cast<std::uint32_t>(*AsUnsigned(*it))))
      return MakeError("resource id " + std::to_string(*AsUnsigned(*it)) + " not found");
    return nlohmann::json(nullptr);
  };
  return t;
}

}  // namespace shell::commands
