#include "src/lib/app_lib.h"

int main() {
  app_lib::Run();
  return 0;
}
