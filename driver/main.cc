/*
 * Hands the command line to one fresh run and returns its exit status.
 */
#include "driver/run_sequence.h"

int main(int argc, char** argv) {
  tabulon::prepare_process();
  tabulon::Console console;
  // Skips the program name, so argc 3 leaves 2 arguments.
  console.arguments = argv + 1;
  console.argument_count = argc - 1;
  tabulon::Run run;
  return tabulon::main_sequence(console, run);
}
