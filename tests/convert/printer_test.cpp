// The printer port against stand-in devices (a FIFO, a pseudo-terminal,
// /dev/full), and veltdot -b sending its job through it.
#include "platform/printer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/report.h"
#include "convert/veltdot.h"
#include "tests/convert/print_test.h"

namespace fern::test {
namespace {

// A FIFO standing in for the device, with its reading end open so that
// the port can open the writing end at once.
struct fifo_device {
	scratch s;
	const std::string path = s / "lp";
	int reader = -1;

	fifo_device()
	{
		if (mkfifo(path.c_str(), 0600) == 0)
			reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
	}
	~fifo_device()
	{
		if (reader >= 0)
			close(reader);
	}
	// Everything written so far (a pipe holds far more than these tests send).
	std::string take()
	{
		std::string got;
		char buf[4096];
		for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;)
			got.append(buf, static_cast<size_t>(n));
		return got;
	}
};

TEST(PrinterPort, EachByteArrivesAsItIsPut)
{
	fifo_device lp;
	ASSERT_GE(lp.reader, 0);
	printer_port port(lp.path.c_str());
	for (int b = 0; b < 256; b++) {
		ASSERT_TRUE(port.put(static_cast<unsigned char>(b)));
		ASSERT_EQ(lp.take(), std::string(1, static_cast<char>(b)));
	}
}

TEST(PrinterPort, UndeliverableBytesFail)
{
	scratch s;
	const std::string paths[] = {
		s / "lp0",    // no such device
		s.dir,        // not a device that takes bytes
		"/dev/full",  // every write fails
	};
	for (const std::string &path : paths) {
		SCOPED_TRACE(path);
		printer_port port(path.c_str());
		EXPECT_FALSE(port.put('a'));
		EXPECT_FALSE(port.put('b'));
	}
}

// A printer that goes away in the middle of a job: the terminal's other
// end closes.
TEST(PrinterPort, DeviceGoneMidJob)
{
	const int master = posix_openpt(O_RDWR | O_NOCTTY);
	ASSERT_GE(master, 0);
	ASSERT_EQ(grantpt(master), 0);
	ASSERT_EQ(unlockpt(master), 0);
	termios raw;
	ASSERT_EQ(tcgetattr(master, &raw), 0);
	cfmakeraw(&raw);
	ASSERT_EQ(tcsetattr(master, TCSANOW, &raw), 0);
	printer_port port(ptsname(master));
	for (const char c : std::string("\x1b"
	                                "A\x08\n\r")) {
		ASSERT_TRUE(port.put(static_cast<unsigned char>(c)));
		char got = 0;
		ASSERT_EQ(read(master, &got, 1), 1);
		EXPECT_EQ(got, c);
	}
	close(master);
	EXPECT_FALSE(port.put('x'));
}

// Runs veltdot in this process with `device` standing in for the printer.
void veltdot_on(const std::string &device, std::vector<std::string> args)
{
	args.insert(args.begin(), "veltdot");
	std::vector<char *> argv;
	for (std::string &a : args)
		argv.push_back(a.data());
	argv.push_back(nullptr);
	veltdot(static_cast<int>(args.size()), argv.data(), device.c_str());
}

// With -b the port gets the very job that would go to a file, and a name
// given with -o is left alone.
TEST(VeltdotPrinter, JobGoesToThePort)
{
	const golden cases[] = {
		{"w20h3.velt", {"-b"}, "w20h3.dot"},
		{"w9h9.velt", {"-bb"}, "w9h9.dot"},
		{"w600h20.velt", {"-xbyi", "100", "4", "2"}, "w600h20-x100-y4-i2.dot"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.expected);
		fifo_device lp;
		ASSERT_GE(lp.reader, 0);
		std::vector<std::string> args = c.args;
		args.insert(args.end(), {"-o", lp.s / "unused.dot", data + "/" + c.input});
		veltdot_on(lp.path, args);
		EXPECT_EQ(lp.take(), read_file(data + "/" + c.expected));
		EXPECT_FALSE(std::filesystem::exists(lp.s / "unused.dot"));
	}
}

TEST(VeltdotPrinter, UndeliveredByteEndsTheJob)
{
	scratch s;
	for (const std::string &device : {s / "lp0", std::string("/dev/full")}) {
		SCOPED_TRACE(device);
		try {
			veltdot_on(device, {"-b", data + "/w20h3.velt"});
			ADD_FAILURE() << "the job went through";
		} catch (const fatal_error &e) {
			EXPECT_STREQ(e.what(), "output write failure");
		}
	}
}

// The program itself uses the first parallel printer, which this machine
// does not have.
TEST(VeltdotPrinter, ProgramUsesTheFirstPrinter)
{
	if (access(printer_device, F_OK) == 0)
		GTEST_SKIP() << "a printer is attached at " << printer_device;
	scratch s;
	write_file(s / "pic.velt", read_file(data + "/w20h3.velt"));
	const run_result r = run(VELTDOT, {"-b", "-o", "out.dot", "pic.velt"}, "/dev/null", s.dir);
	EXPECT_EQ(r.status, 2);
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.err, "\nError:output write failure\n");
	EXPECT_FALSE(std::filesystem::exists(s / "out.dot"));
}

}  // namespace
}  // namespace fern::test
