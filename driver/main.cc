#include "driver/run_sequence.h"

namespace {

// Static storage: the tables and buffers are sized once, and pages of them
// that a run never touches cost nothing.
tabulon::Run run;

}  // namespace

int main(int argc, char** argv) {
  tabulon::Console console;
  console.arguments = argv + 1;
  console.argument_count = argc - 1;
  return tabulon::main_sequence(console, run);
}
