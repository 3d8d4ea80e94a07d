#include "fernview/fernview.h"

int main(int argc, char **argv) { return fern::fernview(argc, argv); }
