#include "context/context.h"

namespace veltarin {

shell::Result<shell::acl::Policy> BuildPolicy() {
  // The catalog and the resolved tables arrive with the page bridge.
  return shell::acl::Policy{};
}

}  // namespace veltarin
