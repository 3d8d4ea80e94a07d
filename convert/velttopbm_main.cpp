/*
 * Entry point: runs velttopbm under run_program and returns its status.
 */
#include "convert/velttopbm.h"
#include "platform/program.h"

int main(int argc, char **argv) { return fern::run_program(fern::velttopbm, argc, argv); }
