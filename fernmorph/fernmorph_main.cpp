/*
 * Hands the command line to fernmorph through run_program and returns its result.
 */
#include "fernmorph/fernmorph.h"
#include "platform/program.h"

int main(int argc, char **argv) { return fern::run_program(fern::fernmorph, argc, argv); }
