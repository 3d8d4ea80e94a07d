/*
 * Hands the command line to fernseed through run_program and returns its result.
 */
#include "fernseed/fernseed.h"
#include "platform/program.h"

int main(int argc, char **argv) { return fern::run_program(fern::fernseed, argc, argv); }
