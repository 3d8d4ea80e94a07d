// Loaded with LD_PRELOAD into a program under test, makes the close of one
// file fail with EIO, as a full disk or a quota on a network file system
// may show only there.  The file is the one FERN_FAIL_CLOSE names; it is
// still closed, and what was written stays written.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

extern "C" int fclose(std::FILE *f)
{
	static const auto real = reinterpret_cast<int (*)(std::FILE *)>(dlsym(RTLD_NEXT, "fclose"));
	const char *path = std::getenv("FERN_FAIL_CLOSE");
	struct stat a, b;
	const bool fail = path && fstat(fileno(f), &a) == 0 && stat(path, &b) == 0 && a.st_dev == b.st_dev &&
	                  a.st_ino == b.st_ino;
	const int result = real(f);
	if (!fail)
		return result;
	errno = EIO;
	return EOF;
}
