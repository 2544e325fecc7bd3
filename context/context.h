// Builds the compiled-in application context, value by value.
#pragma once

#include <memory>
#include <string_view>

#include "shell/core/app_context.h"
#include "shell/core/result.h"

namespace veltarin {

struct ContextInputs {
  std::string_view service_url;                    // parsed twice: page address and development address
  std::unique_ptr<shell::AssetProvider> assets;    // the asset table, moved in
  std::optional<shell::Icon> default_window_icon;  // static pixels, held by reference
};

// The application context; fails only where a text is parsed (the address, the version).
shell::Result<shell::Context> BuildContext(ContextInputs inputs);

// The one window record of this program.
shell::Result<shell::WindowConfig> MainWindowRecord(std::string_view service_url);

// Every permission group of the platform and its plug-ins, with their default sets.
std::map<std::string, shell::acl::PermissionGroup> PermissionCatalog();

// The permission catalog and the resolved command tables: the core default set, window `main`, local pages.
shell::Result<shell::acl::Policy> BuildPolicy();

// The security section of the configuration.
shell::SecurityConfig SecuritySettings();

}  // namespace veltarin
