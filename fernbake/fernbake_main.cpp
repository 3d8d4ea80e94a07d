#include "base/report.h"
#include "fernbake/fernbake.h"

int main(int argc, char **argv) { return fern::guard_main(fern::fernbake, argc, argv); }
