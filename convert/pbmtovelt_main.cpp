/*
 * The program's entry point: pbmtovelt runs inside run_program.
 */
#include "convert/pbmtovelt.h"
#include "platform/program.h"

int main(int argc, char **argv) { return fern::run_program(fern::pbmtovelt, argc, argv); }
