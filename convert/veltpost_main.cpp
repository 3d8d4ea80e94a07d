/*
 * Entry point: runs veltpost under guard_main and returns its exit status.
 */
#include "base/report.h"
#include "convert/veltpost.h"

int main(int argc, char **argv) { return fern::guard_main(fern::veltpost, argc, argv); }
