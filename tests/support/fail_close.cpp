// Loaded with LD_PRELOAD into a program under test, makes the close of its
// output (fclose, or close of its descriptor) fail with EIO, as a full disk
// or a quota on a network file system may show only there.  The output is the file that FERN_FAIL_CLOSE names,
// or any regular file written in the same directory: a program may write
// the file under a temporary name first.  The file is still closed, and
// what was written stays written.
#include <dlfcn.h>
#include <fcntl.h>
#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Whether the directory part of path `a` is the directory part of `b`.
bool same_directory(const char *a, const char *b)
{
	char ca[PATH_MAX], cb[PATH_MAX];
	std::snprintf(ca, sizeof ca, "%s", a);
	std::snprintf(cb, sizeof cb, "%s", b);
	struct stat da, db;
	return stat(dirname(ca), &da) == 0 && stat(dirname(cb), &db) == 0 && da.st_dev == db.st_dev &&
	       da.st_ino == db.st_ino;
}

bool is_output(int fd, const char *path)
{
	const int mode = fd < 0 ? -1 : fcntl(fd, F_GETFL);
	struct stat st;
	if (mode < 0 || (mode & O_ACCMODE) == O_RDONLY || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
		return false;
	char self[64], where[PATH_MAX];
	std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
	const ssize_t n = readlink(self, where, sizeof where - 1);
	if (n <= 0)
		return false;
	where[n] = '\0';
	return same_directory(where, path);
}

}  // namespace

extern "C" int fclose(std::FILE *f)
{
	static const auto real = reinterpret_cast<int (*)(std::FILE *)>(dlsym(RTLD_NEXT, "fclose"));
	const char *path = std::getenv("FERN_FAIL_CLOSE");
	const bool fail = path && is_output(fileno(f), path);
	const int result = real(f);
	if (!fail)
		return result;
	errno = EIO;
	return EOF;
}

extern "C" int close(int fd)
{
	static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "close"));
	const char *path = std::getenv("FERN_FAIL_CLOSE");
	const bool fail = path && is_output(fd, path);
	const int result = real(fd);
	if (!fail)
		return result;
	errno = EIO;
	return -1;
}
