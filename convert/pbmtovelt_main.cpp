#include "convert/pbmtovelt.h"
#include "base/report.h"

int main(int argc, char **argv) { return fern::guard_main(fern::pbmtovelt, argc, argv); }
