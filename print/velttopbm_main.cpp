/*
 * Program entry that hands velttopbm and its command line to guard_main.
 */
#include "print/velttopbm.h"
#include "cli/report.h"

int main(int argc, char **argv) { return fern::guard_main(fern::velttopbm, argc, argv); }
