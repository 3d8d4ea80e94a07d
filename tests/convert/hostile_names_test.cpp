// Every program that reads one file and writes another, given names of 99,
// 100 and 4,000 characters, and a data file that is a FIFO: each does its
// job or ends with its own message and status 2, and creates no file it was
// not asked for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/convert/print_test.h"

namespace fern::test {
namespace {

struct program {
	const char *path;
	std::string input;              // what its data file holds
	std::vector<std::string> args;  // before the names
	bool names_header;              // writes the output name into a VELT header
};

std::vector<program> programs()
{
	const std::string velt = read_file(data + "/w20h3.velt");
	return {
		{FERNBAKE, read_file(FERN_IFS), {"-q", "-s", "16"}, true},
		{VELTPOST, velt, {}, false},
		{VELTDOT, velt, {}, false},
		{VELTTOPBM, velt, {}, false},
		{PBMTOVELT, read_file(data + "/w20h3.pbm"), {}, true},
	};
}

// A run on `in`, to the file `out`, or to standard output when `out` is
// empty.
run_result run_with(const program &p, const std::string &dir, const std::string &in, const std::string &out)
{
	std::vector<std::string> args = p.args;
	if (!out.empty())
		args.insert(args.end(), {"-o", out});
	args.push_back(in);
	return run(p.path, args, "/dev/null", dir);
}

// What the program writes to standard output from its input as a regular
// file.
std::string expected_output(const program &p)
{
	scratch s;
	write_file(s / "in", p.input);
	const run_result r = run_with(p, s.dir, "in", "");
	EXPECT_EQ(r.status, 0) << r.err;
	return r.out;
}

TEST(HostileNames, NamesOf99And100CharactersAreUsedWhole)
{
	for (const program &p : programs()) {
		for (size_t length : {99, 100}) {
			SCOPED_TRACE(std::string(p.path) + " " + std::to_string(length));
			scratch s;
			const std::string in(length, 'i'), out(length, 'o');
			write_file(s / in, p.input);
			const run_result r = run_with(p, s.dir, in, out);
			ASSERT_EQ(r.status, 0) << r.err;
			const std::string written = read_file(s / out), want = expected_output(p);
			if (p.names_header) {
				// The header's name field keeps 99 characters of it.
				EXPECT_EQ(written.substr(0, 100), std::string(99, 'o') + " ");
				EXPECT_EQ(written.substr(128), want.substr(128));
			} else {
				EXPECT_EQ(written, want);
			}
		}
	}
}

// 4,000 characters are more than a file name may have: the name is
// refused by the system, and reported whole.
TEST(HostileNames, NamesOf4000CharactersAreReportedWhole)
{
	const std::string long_name(4000, 'n');
	for (const program &p : programs()) {
		SCOPED_TRACE(p.path);
		scratch s;
		write_file(s / "in", p.input);
		run_result r = run_with(p, s.dir, long_name, "out");
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.err, "\nError:Can't open input file '" + long_name + "'\n");
		r = run_with(p, s.dir, "in", long_name);
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.err, "\nError:Can't create output file '" + long_name + "'\n");
		EXPECT_EQ(files_in(s.dir), std::vector<std::string>{"in"});
		EXPECT_EQ(read_file(s / "in"), p.input);
	}
}

// Writes `bytes` into the FIFO at `path` once a reader has opened it (at
// most 20 seconds from now), and closes it.
std::thread feed_fifo(const std::string &path, const std::string &bytes)
{
	return std::thread([path, bytes] {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		int fd;
		// Without a reader, a non-blocking open fails: wait for one.
		while ((fd = open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
		       std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		if (fd < 0)
			return;
		fcntl(fd, F_SETFL, 0);
		for (size_t done = 0; done < bytes.size();) {
			const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
			if (n <= 0)
				break;
			done += static_cast<size_t>(n);
		}
		close(fd);
	});
}

// A FIFO is read like a file, up to the end that its writer makes by
// closing it; a writer that goes away early leaves a file cut short.
TEST(HostileNames, FifoAsTheDataFile)
{
	for (const program &p : programs()) {
		for (bool whole : {true, false}) {
			SCOPED_TRACE(std::string(p.path) + (whole ? " whole" : " cut short"));
			scratch s;
			ASSERT_EQ(mkfifo((s / "in").c_str(), 0600), 0);
			std::thread writer =
				feed_fifo(s / "in", whole ? p.input : p.input.substr(0, p.input.size() / 2));
			const run_result r = run_with(p, s.dir, "in", "");
			writer.join();
			if (whole) {
				EXPECT_EQ(r.status, 0) << r.err;
				EXPECT_EQ(r.out, expected_output(p));
			} else {
				EXPECT_EQ(r.status, 2);
				EXPECT_NE(r.err.find("\nError:premature end of "), std::string::npos) << r.err;
			}
		}
	}
}

// A data file or picture from a pipe is named /dev/stdin: standard input
// redirected from a file, or a pipe, is read as the file itself.
TEST(HostileNames, DevStdin)
{
	for (const program &p : programs()) {
		SCOPED_TRACE(p.path);
		const std::string want = expected_output(p);
		scratch s;
		write_file(s / "in", p.input);
		std::string command = "exec \"$0\"";
		for (const std::string &a : p.args)
			command += " " + a;
		for (const std::string &how : {command + " /dev/stdin <in", "cat in | " + command + " /dev/stdin"}) {
			SCOPED_TRACE(how);
			const run_result r = run("/bin/sh", {"-c", "cd \"$1\" && " + how, p.path, s.dir});
			EXPECT_EQ(r.status, 0) << r.err;
			EXPECT_EQ(r.err, "");
			EXPECT_EQ(r.out, want);
		}
	}

	// The line of the README and the pages, to a file instead of lp.
	scratch s;
	const std::string pipeline = "\"$0\" -q /dev/stdin <\"$2\" | \"$1\" /dev/stdin";
	const run_result r = run("/bin/sh", {"-c", pipeline, FERNBAKE, VELTPOST, FERN_IFS});
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.err, "");
	const run_result picture = run(FERNBAKE, {"-q", FERN_IFS});
	write_file(s / "fern.velt", picture.out);
	EXPECT_EQ(r.out, run(VELTPOST, {s / "fern.velt"}).out);
	EXPECT_GT(r.out.size(), 2u * 512 * 512 / 8) << "two hex digits for every byte of the picture";
}

// What a shell's process substitution hands over: a pipe named
// /dev/fd/N, whose writer has often ended before the reader begins.
TEST(HostileNames, ProcessSubstitution)
{
	const std::string command = std::string(FERNBAKE) + " -q -s 16 <(cat " + FERN_IFS + ")";
	run_result r = run("/bin/bash", {"-c", command});
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.out.size(), 128u + 2 * 16);
	r = run("/bin/bash", {"-c", std::string(FERNBAKE) + " -q <(head -c 20 " + FERN_IFS + ")"});
	EXPECT_EQ(r.status, 2);
	EXPECT_EQ(r.err, "\nError:premature end of input file\n");
}

}  // namespace
}  // namespace fern::test
