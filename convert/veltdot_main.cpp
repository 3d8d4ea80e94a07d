#include "convert/veltdot.h"
#include "base/report.h"

int main(int argc, char **argv) { return fern::guard_main([](int c, char **v) { return fern::veltdot(c, v); }, argc, argv); }
