// What the fuzz targets share: the input as a stream, output caught in
// memory, a failed check that stops the fuzzer with its reason, the
// messages a program may end with, and numbers taken from the front of the
// input.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include <sanitizer/common_interface_defs.h>

namespace fern::fuzz {

// A property that must hold for every input; a broken one is a fault that
// libFuzzer keeps as a crash.  The reason goes where the sanitizers report,
// which stays open when the fuzzer closes the program's standard error.
[[gnu::format(printf, 2, 3)]] inline void check(bool ok, const char *fmt, ...)
{
	if (ok)
		return;
	char reason[512] = "check failed: ";
	va_list ap;
	va_start(ap, fmt);
	std::vsnprintf(reason + std::strlen(reason), sizeof reason - std::strlen(reason), fmt, ap);
	va_end(ap);
	__sanitizer_report_error_summary(reason);
	std::abort();
}

// The input bytes as a file open for reading.
inline std::FILE *open_bytes(const uint8_t *data, size_t size)
{
	std::FILE *f = fmemopen(const_cast<uint8_t *>(data), size, "rb");
	check(f != nullptr, "fmemopen failed");
	return f;
}

// The same, closed at the end of the scope.
struct memory_in {
	std::FILE *f;
	memory_in(const uint8_t *data, size_t size) : f(open_bytes(data, size)) {}
	~memory_in() { std::fclose(f); }
	memory_in(const memory_in &) = delete;
	memory_in &operator=(const memory_in &) = delete;
};

// A file open for writing whose bytes end up in a string.
struct memory_out {
	char *buf = nullptr;
	size_t len = 0;
	std::FILE *f = open_memstream(&buf, &len);

	memory_out() { check(f != nullptr, "open_memstream failed"); }
	~memory_out()
	{
		if (f)
			std::fclose(f);
		std::free(buf);
	}
	memory_out(const memory_out &) = delete;
	memory_out &operator=(const memory_out &) = delete;

	// Everything written, once the writing is done.
	std::string take()
	{
		std::fclose(f);
		f = nullptr;
		return std::string(buf, len);
	}
};

// Whether `text` is what the printf format `fmt` makes for some arguments:
// %s stands for any text, %c for one character, %d and %ld for a decimal
// integer, %g for a number.
inline bool matches(const char *fmt, const char *text)
{
	for (; *fmt; fmt++) {
		if (*fmt != '%') {
			if (*text++ != *fmt)
				return false;
			continue;
		}
		fmt++;
		if (*fmt == 'l')
			fmt++;
		switch (*fmt) {
		case '%':
			if (*text++ != '%')
				return false;
			break;
		case 'c':
			if (!*text++)
				return false;
			break;
		case 's':
			// Any text: try every length, shortest first.
			for (const char *t = text;; t++) {
				if (matches(fmt + 1, t))
					return true;
				if (!*t)
					return false;
			}
		case 'd': {
			if (*text == '-')
				text++;
			const char *digits = text;
			while (*text >= '0' && *text <= '9')
				text++;
			if (text == digits)
				return false;
			break;
		}
		case 'g': {
			const char *start = text;
			while (*text && std::strchr("+-.0123456789einfa", *text))
				text++;
			if (text == start)
				return false;
			break;
		}
		default:
			return false;
		}
	}
	return *text == '\0';
}

inline bool matches_one(std::initializer_list<const char *> fmts, const std::string &text)
{
	for (const char *f : fmts)
		if (matches(f, text.c_str()))
			return true;
	return false;
}

// Numbers taken one after another from the front of the input; 0 once it
// is used up.  What is left is the rest of the input, for a file.
struct bytes {
	const uint8_t *p;
	size_t left;

	uint8_t byte()
	{
		if (!left)
			return 0;
		left--;
		return *p++;
	}
	uint16_t u16() { return static_cast<uint16_t>(byte() | byte() << 8); }
	uint64_t u64()
	{
		uint64_t v = 0;
		for (int i = 0; i < 8; i++)
			v |= static_cast<uint64_t>(byte()) << (8 * i);
		return v;
	}
};

// A double: one of the values that are hard on arithmetic, a small one with
// few bits, or any bit pattern at all.
inline double real(bytes &in)
{
	static const double hard[] = {0.0,      -0.0,   1.0,     -1.0,    0.5,          INFINITY, -INFINITY, NAN,
	                              1e308,    -1e308, DBL_MAX, DBL_MIN, 4.9e-324,     1e-300,   1e300,     32768.0,
	                              -32768.0, 1e20,   1e-20,   65536.0, 2147483648.0, 1e-6,     9.3e18,    -1e-300};
	constexpr unsigned n_hard = sizeof hard / sizeof hard[0];
	const unsigned tag = in.byte();
	if (tag < n_hard)
		return hard[tag];
	if (tag < 128)
		return (static_cast<int>(tag) - 76) / 16.0;  // -3.25 to 3.1875
	double v;
	const uint64_t bits = in.u64();
	std::memcpy(&v, &bits, sizeof v);
	return v;
}

}  // namespace fern::fuzz
