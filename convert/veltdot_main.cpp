/*
 * Entry point: runs veltdot under run_program, printing to the default device.
 */
#include "convert/veltdot.h"
#include "platform/program.h"

int main(int argc, char **argv)
{
	return fern::run_program([](int c, char **v) { return fern::veltdot(c, v); }, argc, argv);
}
