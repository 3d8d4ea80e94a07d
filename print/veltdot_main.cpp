/*
 * Runs veltdot through guard_main; the lambda supplies veltdot's default printer device.
 */
#include "print/veltdot.h"
#include "cli/report.h"

int main(int argc, char **argv) { return fern::guard_main([](int c, char **v) { return fern::veltdot(c, v); }, argc, argv); }
