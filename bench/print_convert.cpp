// veltpost and veltdot: conversion speed on a 16384 x 16384 picture written
// to /dev/null (targets: 200 MB/s of PostScript text, 50 MB/s of pixel
// data), and peak memory of the built programs on a 20 x 3 and a
// 32767 x 32767 picture, which must be the same: they stream.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/veltdot.h"
#include "convert/veltpost.h"
#include "formats/velt.h"

namespace {

// A picture of pseudo-random pixels in a temporary file, removed with it.
struct picture_file {
	std::string path;
	int64_t pixel_bytes;

	picture_file(int x, int y)
		: path(std::filesystem::temp_directory_path() /
	               ("print_bench_" + std::to_string(x) + "x" + std::to_string(y) + "_" + std::to_string(getpid()))),
		  pixel_bytes(int64_t{fern::velt_xbytes(x)} * y)
	{
		std::FILE *f = std::fopen(path.c_str(), "wb");
		const fern::velt_block header = fern::velt_make_header("bench", x, y);
		std::fwrite(header.data(), header.size(), 1, f);
		std::vector<unsigned char> row(static_cast<size_t>(fern::velt_xbytes(x)));
		uint32_t seed = 1;
		for (int r = 0; r < y; r++) {
			for (unsigned char &b : row)
				b = static_cast<unsigned char>((seed = seed * 1103515245 + 12345) >> 16);
			std::fwrite(row.data(), 1, row.size(), f);
		}
		std::fclose(f);
	}
	~picture_file() { std::remove(path.c_str()); }
};

int call(int (*program)(int, char **), std::vector<std::string> args)
{
	std::vector<char *> argv;
	for (std::string &a : args)
		argv.push_back(a.data());
	argv.push_back(nullptr);
	return program(static_cast<int>(args.size()), argv.data());
}

int veltdot_here(int argc, char **argv) { return fern::veltdot(argc, argv); }

const picture_file &big_picture()
{
	static const picture_file big(16384, 16384);
	return big;
}

void BM_veltpost(benchmark::State &state)
{
	const picture_file &in = big_picture();
	const std::string text = in.path + ".ps";
	call(fern::veltpost, {"veltpost", "-o", text, in.path});
	const auto text_bytes = static_cast<int64_t>(std::filesystem::file_size(text));
	std::remove(text.c_str());
	for (auto _ : state)
		call(fern::veltpost, {"veltpost", "-o", "/dev/null", in.path});
	state.SetBytesProcessed(state.iterations() * text_bytes);
}
BENCHMARK(BM_veltpost)->Unit(benchmark::kMillisecond);

void BM_veltdot(benchmark::State &state)
{
	const picture_file &in = big_picture();
	for (auto _ : state)
		call(veltdot_here, {"veltdot", "-o", "/dev/null", in.path});
	state.SetBytesProcessed(state.iterations() * in.pixel_bytes);
}
BENCHMARK(BM_veltdot)->Unit(benchmark::kMillisecond);

// Peak resident memory of one run of a built program, in KiB.
long peak_kib(const std::string &program, const std::string &input)
{
	const pid_t pid = fork();
	if (pid == 0) {
		execl(program.c_str(), program.c_str(), "-o", "/dev/null", input.c_str(), static_cast<char *>(nullptr));
		_exit(127);
	}
	int status = 0;
	rusage use{};
	wait4(pid, &status, 0, &use);
	return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? use.ru_maxrss : -1;
}

void BM_peak_memory(benchmark::State &state, const char *program)
{
	const picture_file small(20, 3), large(32767, 32767);
	for (auto _ : state) {
		state.counters["small_KiB"] = static_cast<double>(peak_kib(program, small.path));
		state.counters["large_KiB"] = static_cast<double>(peak_kib(program, large.path));
	}
}
BENCHMARK_CAPTURE(BM_peak_memory, veltpost, VELTPOST)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_peak_memory, veltdot, VELTDOT)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
