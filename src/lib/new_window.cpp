#include "src/lib/app_lib.h"

namespace app_lib {

shell::NewWindowHandler MakeNewWindowHandler(shell::AppHandle app) {
  return [app = std::move(app)](const shell::Url&, const shell::NewWindowFeatures&) {
    // The shell never opens a second window; handing the address to the system arrives with the opener.
    return shell::NewWindowResponse::deny;
  };
}

}  // namespace app_lib
