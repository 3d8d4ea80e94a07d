#include "base/report.h"
#include "convert/velttopbm.h"

int main(int argc, char **argv) { return fern::guard_main(fern::velttopbm, argc, argv); }
