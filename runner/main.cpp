/*
 * Runs the step runner over standard input and output.
 */
#include <unistd.h>

#include "runner/runner_loop.h"

int main() { return k5::runner::RunStepRunner(STDIN_FILENO, STDOUT_FILENO); }
