#include "base/report.h"
#include "fernview/fernview.h"

int main(int argc, char **argv) { return fern::guard_main(fern::fernview, argc, argv); }
