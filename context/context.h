// Builds the compiled-in application context, value by value.
#pragma once

#include <memory>
#include <string_view>

#include "shell/core/context.h"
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

// The permission catalog and the resolved command tables.
shell::Result<shell::acl::Policy> BuildPolicy();

}  // namespace veltarin
