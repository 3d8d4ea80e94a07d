/*
 * Runs fernview through run_program and returns its result as the exit status.
 */
#include "base/report.h"
#include "fernview/fernview.h"
#include "platform/program.h"

int main(int argc, char **argv) { return fern::run_program(fern::fernview, argc, argv); }
