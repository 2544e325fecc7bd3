// The compiled-in application context, handed whole to the platform at start-up.
#pragma once

#include <memory>
#include <optional>

#include "shell/core/acl_types.h"
#include "shell/core/asset_provider.h"
#include "shell/core/config.h"
#include "shell/core/icon.h"

namespace shell {

struct Context {
  AppConfig config;
  PackageInfo package;
  acl::Policy policy;
  std::unique_ptr<AssetProvider> assets;
  std::optional<Icon> defaultWindowIcon;
};

}  // namespace shell
