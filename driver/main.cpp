// The engine: a UCI command loop on standard input and output.
#include "console/console.h"
#include "driver/driver.h"

int main() {
  Console_start();
  return Command_loop();
}
