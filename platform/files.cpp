#include "platform/files.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "base/report.h"
#include "platform/program.h"

namespace fern {

void output_write_failure() { error("output write failure"); }

void write_or_fail(std::FILE *f, const void *p, size_t n)
{
	if (std::fwrite(p, 1, n, f) != n)
		output_write_failure();
}

std::FILE *open_for_reading(const char *path)
{
	std::FILE *f = std::fopen(path, "rb");
	if (!f)
		return nullptr;
	struct stat st;
	if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
		std::fclose(f);
		return nullptr;
	}
	return f;
}

input_file::input_file(const std::string &name) : f_(stdin), name_(name)
{
	if (name_.empty()) {
		name_ = "standard input";
		return;
	}
	f_ = open_for_reading(name.c_str());
	if (!f_)
		error("Can't open input file '%s'", name.c_str());
}

input_file::~input_file()
{
	if (f_ != stdin)
		std::fclose(f_);
}

namespace {

// Whether `path` leads to the regular file open as `in`: the same device
// and inode, so another name, a symbolic link and a hard link all count.
bool is_input_file(const char *path, std::FILE *in)
{
	struct stat a, b;
	return in && fstat(fileno(in), &a) == 0 && S_ISREG(a.st_mode) && stat(path, &b) == 0 && a.st_dev == b.st_dev &&
	       a.st_ino == b.st_ino;
}

// The directory part of a path ("." for a bare name), and the name in it.
std::string parent_of(const std::string &path)
{
	const size_t slash = path.rfind('/');
	if (slash == std::string::npos)
		return ".";
	return slash == 0 ? "/" : path.substr(0, slash);
}

std::string leaf_of(const std::string &path) { return path.substr(path.rfind('/') + 1); }

std::string read_link(const std::string &path)
{
	std::string to(256, '\0');
	for (;;) {
		const ssize_t n = readlink(path.c_str(), to.data(), to.size());
		if (n <= 0)
			return {};
		if (static_cast<size_t>(n) < to.size()) {
			to.resize(static_cast<size_t>(n));
			return to;
		}
		to.resize(to.size() * 2);
	}
}

// Where writing to `name` lands: the path its symbolic links lead to, link
// by link.  Empty when the name is to be opened as it is: a link among the
// process's own descriptors (/dev/stdout and /dev/fd/N lead there) stands
// for a file already open, perhaps opened for appending, not for a name;
// and a chain too long is refused by the system anyway.
std::string link_target(const std::string &name)
{
	std::string path = name;
	for (int hops = 0; hops < 40; hops++) {
		struct stat st;
		if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
			return path;
		struct statfs fs;
		if (statfs(parent_of(path).c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC)
			return {};
		const std::string to = read_link(path);
		if (to.empty())
			return {};
		path = to[0] == '/' ? to : parent_of(path) + "/" + to;
	}
	return {};
}

// A name for the temporary file beside `leaf`: hidden, beginning with the
// name it stands for, and within the 255 bytes that a name may have.
std::string temp_name(const std::string &leaf)
{
	static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
	unsigned char r[8];
	if (getrandom(r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
		struct timespec t;
		clock_gettime(CLOCK_MONOTONIC, &t);
		uint64_t v = static_cast<uint64_t>(t.tv_nsec) * 2654435761u ^ static_cast<uint64_t>(getpid());
		for (unsigned char &c : r) {
			c = static_cast<unsigned char>(v);
			v = v >> 8 | v << 56;
		}
	}
	std::string name(1, '.');
	name.append(leaf, 0, 200);
	name += '.';
	for (unsigned char c : r)
		name += letters[c % (sizeof letters - 1)];
	return name;
}

// Whether a file may be renamed over `file` in the directory `dir`: in a
// sticky directory (/tmp) only its owner, the directory's and root may.
bool may_replace(const struct stat &dir, const struct stat &file)
{
	const uid_t me = geteuid();
	return !(dir.st_mode & S_ISVTX) || me == 0 || file.st_uid == me || dir.st_uid == me;
}

// A file with no name, for output that waits to be copied: in TMPDIR or
// /tmp, else in memory.
int anonymous_file()
{
	const char *tmp = std::getenv("TMPDIR");
	int fd = -1;
	if (tmp && *tmp)
		fd = open(tmp, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
	if (fd < 0)
		fd = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
	if (fd < 0)
		fd = memfd_create("output", MFD_CLOEXEC);
	return fd;
}

}  // namespace

output_file::output_file(const std::string &name, std::FILE *in)
{
	if (name.empty())
		return;
	if (is_input_file(name.c_str(), in))
		error("input and output are the same file '%s'", name.c_str());
	const std::string path = link_target(name);
	struct stat st;
	const bool exists = !path.empty() && lstat(path.c_str(), &st) == 0;
	if (path.empty() || (exists && !S_ISREG(st.st_mode)) || (!exists && errno != ENOENT)) {
		// A device, a FIFO, one of our own descriptors, or a name that
		// can't be looked at: opened as it is, and the system says why
		// when it can't be.
		way_ = way::direct;
		f_ = std::fopen(name.c_str(), "wb");
		if (!f_)
			error("Can't create output file '%s'", name.c_str());
		return;
	}
	// A file with other names is written in place, so that those go on
	// showing it.
	if ((!exists || st.st_nlink == 1) && open_beside(path, exists ? &st : nullptr))
		return;
	if (exists && open_copy(path))
		return;
	error("Can't create output file '%s'", name.c_str());
}

// The temporary file in the directory of `path`, listed as unfinished, with
// the owner and the mode of `old` when it replaces a file.
bool output_file::open_beside(const std::string &path, const struct stat *old)
{
	const int dir = open(parent_of(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
	if (dir < 0)
		return false;
	struct stat d;
	if (old && (fstat(dir, &d) != 0 || !may_replace(d, *old))) {
		close(dir);
		return false;
	}
	const std::string leaf = leaf_of(path);
	for (int tries = 0; tries < 100; tries++) {
		const std::string temp = temp_name(leaf);
		int fd, entry = -1, why;
		{
			// Made and listed at once: a signal in between would leave it.
			const signals_held held;
			fd = openat(dir, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
			why = errno;
			if (fd >= 0)
				entry = list_unfinished(dir, temp.c_str());
		}
		if (fd < 0) {
			if (why == EEXIST)
				continue;
			break;
		}
		struct stat now;
		if (old && fstat(fd, &now) == 0) {
			// As far as we may: the owner first, since a change of
			// owner takes the set-id bits away.
			if ((now.st_uid != old->st_uid || now.st_gid != old->st_gid) &&
			    fchown(fd, old->st_uid, old->st_gid) != 0)
				(void)!fchown(fd, -1, old->st_gid);
			fchmod(fd, old->st_mode & 07777);
		}
		f_ = fdopen(fd, "wb");
		if (!f_) {
			const signals_held held;
			unlinkat(dir, temp.c_str(), 0);
			unlist_unfinished(entry);
			close(fd);
			break;
		}
		way_ = way::replace;
		dir_ = dir;
		leaf_ = leaf;
		temp_ = temp;
		entry_ = entry;
		return true;
	}
	close(dir);
	return false;
}

// The file itself, opened for writing but left as it is, and an anonymous
// file that takes the output until it is copied in.
bool output_file::open_copy(const std::string &path)
{
	const int target = open(path.c_str(), O_WRONLY | O_CLOEXEC);
	if (target < 0)
		return false;
	const int fd = anonymous_file();
	f_ = fd >= 0 ? fdopen(fd, "w+b") : nullptr;
	if (!f_) {
		if (fd >= 0)
			close(fd);
		close(target);
		return false;
	}
	way_ = way::copy;
	target_ = target;
	return true;
}

output_file::~output_file()
{
	if (way_ != way::standard_output)
		drop();
}

void output_file::drop()
{
	if (f_)
		std::fclose(f_);
	f_ = nullptr;
	if (entry_ >= 0) {
		const signals_held held;
		unlinkat(dir_, temp_.c_str(), 0);
		unlist_unfinished(entry_);
		entry_ = -1;
	}
	for (int *fd : {&dir_, &target_})
		if (*fd >= 0) {
			close(*fd);
			*fd = -1;
		}
}

bool output_file::commit_copy()
{
	const int from = fileno(f_);
	std::string buf(1 << 16, '\0');
	// Cut in half, the file would be lost after all.
	const signals_held held;
	off_t at = 0;
	for (;;) {
		const ssize_t n = pread(from, buf.data(), buf.size(), at);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			return false;
		if (n == 0)
			break;
		for (ssize_t done = 0; done < n;) {
			const ssize_t w = pwrite(target_, buf.data() + done, static_cast<size_t>(n - done), at + done);
			if (w < 0 && errno == EINTR)
				continue;
			if (w <= 0)
				return false;
			done += w;
		}
		at += n;
	}
	// A file removed meanwhile, with its directory perhaps, has no name
	// left to show what was written.
	struct stat st;
	if (ftruncate(target_, at) != 0 || fstat(target_, &st) != 0 || st.st_nlink == 0)
		return false;
	const int fd = target_;
	target_ = -1;
	return close(fd) == 0;
}

bool output_file::finish()
{
	if (!f_)
		return false;  // finished already
	bool ok = std::fflush(f_) == 0 && !std::ferror(f_);
	switch (way_) {
	case way::standard_output:
		return ok;
	case way::direct:
		ok = std::fclose(f_) == 0 && ok;
		f_ = nullptr;
		return ok;
	case way::replace:
		ok = std::fclose(f_) == 0 && ok;
		f_ = nullptr;
		if (ok) {
			// Renamed and struck off the list at once.  A directory
			// removed meanwhile took the temporary file with it: the
			// rename fails.
			const signals_held held;
			ok = renameat(dir_, temp_.c_str(), dir_, leaf_.c_str()) == 0;
			if (ok) {
				unlist_unfinished(entry_);
				entry_ = -1;
			}
		}
		break;
	case way::copy:
		ok = ok && commit_copy();
		break;
	}
	drop();
	return ok;
}

void output_file::finish_or_fail()
{
	if (!finish())
		output_write_failure();
}

}  // namespace fern
