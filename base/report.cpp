/*
 * Builds the messages of error() and warning(). error() throws a fatal_error holding the text,
 * warning() writes it to standard error at once, and guard_main turns a fatal_error into status 2
 * and answered into status 0.
 */
#include "base/report.h"

#include <cstdarg>
#include <cstdio>

namespace fern {

static std::string vformat(const char *fmt, va_list ap)
{
	va_list copy;
	// The measuring vsnprintf uses up the va_list it is given, so it works on a copy and leaves ap
	// for the call that writes.
	va_copy(copy, ap);
	int n = std::vsnprintf(nullptr, 0, fmt, copy);
	va_end(copy);
	if (n <= 0)
		return {};
	std::string s(static_cast<size_t>(n), '\0');
	std::vsnprintf(s.data(), s.size() + 1, fmt, ap);
	return s;
}

void error(const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	std::string msg = vformat(fmt, ap);
	va_end(ap);
	throw fatal_error(msg);
}

void warning(const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	std::string msg = vformat(fmt, ap);
	va_end(ap);
	std::fprintf(stderr, "\nWarning:%s\n", msg.c_str());
}

void report_error(const fatal_error &e) { std::fprintf(stderr, "\nError:%s\n", e.what()); }

int guard_main(int (*body)(int, char **), int argc, char **argv)
{
	try {
		return body(argc, argv);
	} catch (const fatal_error &e) {
		report_error(e);
		return 2;
	} catch (const answered &) {
		return 0;
	}
}

}  // namespace fern
