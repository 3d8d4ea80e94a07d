#include "base/report.h"
#include "convert/veltdot.h"

int main(int argc, char **argv)
{
	return fern::guard_main([](int c, char **v) { return fern::veltdot(c, v); }, argc, argv);
}
