#include "base/report.h"
#include "convert/pbmtovelt.h"

int main(int argc, char **argv) { return fern::guard_main(fern::pbmtovelt, argc, argv); }
