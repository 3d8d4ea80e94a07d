/*
 * Runs fernbake through run_program with the command line and returns the status it gives.
 */
#include "fernbake/fernbake.h"
#include "platform/program.h"

int main(int argc, char **argv) { return fern::run_program(fern::fernbake, argc, argv); }
