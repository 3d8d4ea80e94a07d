// Makes the close of an output file fail in the programs that run() starts,
// for as long as it lives: see fail_close.cpp.
#pragma once

#include <cstdlib>
#include <string>

namespace fern::test {

class failing_close {
public:
	// `path` must be absolute: the programs may run in another directory.
	explicit failing_close(const std::string &path)
	{
		const char *asan = std::getenv("ASAN_OPTIONS");
		if (asan)
			saved_asan_ = asan;
		// AddressSanitizer wants its library loaded first; here it comes
		// second, which is harmless.
		setenv("ASAN_OPTIONS",
		       (saved_asan_ + (saved_asan_.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(), 1);
		setenv("LD_PRELOAD", FAIL_CLOSE_LIB, 1);
		setenv("FERN_FAIL_CLOSE", path.c_str(), 1);
	}
	~failing_close()
	{
		unsetenv("LD_PRELOAD");
		unsetenv("FERN_FAIL_CLOSE");
		if (saved_asan_.empty())
			unsetenv("ASAN_OPTIONS");
		else
			setenv("ASAN_OPTIONS", saved_asan_.c_str(), 1);
	}
	failing_close(const failing_close &) = delete;
	failing_close &operator=(const failing_close &) = delete;

private:
	std::string saved_asan_;
};

}  // namespace fern::test
