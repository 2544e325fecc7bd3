// The platform's built-in command groups and its channel service.
#pragma once

namespace shell {

class App;

// Registers the built-in command groups and the channel service on `app`.
void RegisterBuiltinServices(App& app);

}  // namespace shell
