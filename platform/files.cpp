#include "platform/files.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

void make_directory(const std::string &dir)
{
	struct stat st;
	if (stat(dir.c_str(), &st) == 0) {
		if (!S_ISDIR(st.st_mode))
			error("'%s' is not a directory", dir.c_str());
		return;
	}
	if (mkdir(dir.c_str(), 0777) != 0)
		error("Can't make directory '%s': %s", dir.c_str(), std::strerror(errno));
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

// Whether `dir` is the directory of the process's own descriptors.
bool is_own_descriptors(const std::string &dir)
{
	struct stat d, own;
	if (stat(dir.c_str(), &d) != 0)
		return false;
	for (const char *path : {"/proc/self/fd", "/proc/thread-self/fd"})
		if (stat(path, &own) == 0 && d.st_dev == own.st_dev && d.st_ino == own.st_ino)
			return true;
	return false;
}

// The number a name of the form "N" stands for; -1 for any other name.
int descriptor_number(const std::string &leaf)
{
	if (leaf.empty() || leaf.size() > 9 || leaf.find_first_not_of("0123456789") != std::string::npos)
		return -1;
	return std::atoi(leaf.c_str());
}

// Where writing to a name lands.
struct landing {
	std::string path;  // the path its symbolic links lead to; empty: open the name as it is
	int own = -1;      // or one of the process's own descriptors
};

// Follows the name's symbolic links, link by link.  A link among the
// process's own descriptors (/dev/stdout and /dev/fd/N lead there) stands
// for a file already open, perhaps for appending, not for a name.  Another
// link in /proc, or a chain too long (refused by the system anyway), is
// opened as it is.
landing land(const std::string &name)
{
	std::string path = name;
	for (int hops = 0; hops < 40; hops++) {
		struct stat st;
		if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
			return {path};
		struct statfs fs;
		if (statfs(parent_of(path).c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC) {
			if (is_own_descriptors(parent_of(path)))
				return {{}, descriptor_number(leaf_of(path))};
			return {};
		}
		const std::string to = read_link(path);
		if (to.empty())
			return {};
		path = to[0] == '/' ? to : parent_of(path) + "/" + to;
	}
	return {};
}

// Whether the user may write the file at `path`, as the shell's `>` would:
// its mode, its owner, a read-only file system.  Opened for writing without
// being changed, so that the system decides as it would for `>`.
bool may_write(const std::string &path)
{
	const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return false;
	close(fd);
	return true;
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

// The name under which the process reaches its descriptor `fd`, for linkat;
// empty when /proc is not there to give one.
std::string descriptor_path(int fd)
{
	std::string path = "/proc/self/fd/" + std::to_string(fd);
	return read_link(path).empty() ? std::string() : path;
}

// Gives the new file `fd` the owner, group and mode of `old`, as far as we
// may: the owner first, since a change of owner takes the set-id bits
// away.  False when it could not have them all.
bool take_owner_and_mode(int fd, const struct stat &old)
{
	struct stat now;
	if (fstat(fd, &now) != 0)
		return false;
	if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0)
		(void)!fchown(fd, -1, old.st_gid);
	fchmod(fd, old.st_mode & 07777);
	return fstat(fd, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
	       (now.st_mode & 07777) == (old.st_mode & 07777);
}

// Copies the bytes [from, to) of `in` to the same place in `out`; false,
// with errno, when a read or a write fails.
bool copy_bytes(int in, int out, off_t from, off_t to)
{
	static thread_local char buf[1 << 16];
	for (off_t at = from; at < to;) {
		const ssize_t n = pread(in, buf, static_cast<size_t>(std::min<off_t>(to - at, sizeof buf)), at);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0) {
			if (n == 0)
				errno = EIO;  // the draft is shorter than it said
			return false;
		}
		for (ssize_t done = 0; done < n;) {
			const ssize_t w = pwrite(out, buf + done, static_cast<size_t>(n - done), at + done);
			if (w < 0 && errno == EINTR)
				continue;
			if (w <= 0) {
				if (w == 0)
					errno = ENOSPC;
				return false;
			}
			done += w;
		}
		at += n;
	}
	return true;
}

}  // namespace

output_file::output_file(const std::string &name, std::FILE *in) : name_(name)
{
	if (name.empty())
		return;
	if (is_input_file(name.c_str(), in))
		error("input and output are the same file '%s'", name.c_str());
	const landing to = land(name);
	if (to.own >= 0) {
		if (!open_descriptor(to.own))
			error("Can't create output file '%s'", name.c_str());
		return;
	}
	const std::string &path = to.path;
	struct stat st;
	const bool exists = !path.empty() && lstat(path.c_str(), &st) == 0;
	if (path.empty() || (exists && !S_ISREG(st.st_mode)) || (!exists && errno != ENOENT)) {
		// A device, a FIFO, or a name that can't be looked at: opened as it
		// is, and the system says why when it can't be.
		const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
		if (fd >= 0 && take(fd, way::direct))
			return;
		if (fd >= 0)
			close(fd);
		error("Can't create output file '%s'", name.c_str());
	}
	// A file the user may not write is not replaced either.
	if (exists && !may_write(path))
		error("Can't create output file '%s'", name.c_str());
	// A file with other names is written in place, so that those go on
	// showing it.
	if ((!exists || st.st_nlink == 1) && open_beside(path, exists ? &st : nullptr))
		return;
	if (exists && open_copy(path))
		return;
	error("Can't create output file '%s'", name.c_str());
}

// Standard output and error are written through the program's own streams,
// so that the trace and the messages keep their order with the output;
// another descriptor through a copy of it, which shares its offset.
bool output_file::open_descriptor(int fd)
{
	const int flags = fcntl(fd, F_GETFL);
	if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
		return false;
	if (fd == 1 || fd == 2) {
		f_ = fd == 1 ? stdout : stderr;
		return true;
	}
	const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
	if (copy >= 0 && take(copy, way::direct))
		return true;
	if (copy >= 0)
		close(copy);
	return false;
}

// f_ writes to `fd` from now on, through write_out, which keeps the reason
// of a failed write.  False, with nothing taken, when no stream can be had.
bool output_file::take(int fd, way w)
{
	static const cookie_io_functions_t io{nullptr, write_out, nullptr, nullptr};
	std::FILE *f = fopencookie(this, "wb", io);
	if (!f)
		return false;
	// Large pictures go out in fewer, larger writes.
	setvbuf(f, nullptr, _IOFBF, size_t{1} << 16);
	f_ = f;
	fd_ = fd;
	way_ = w;
	return true;
}

ssize_t output_file::write_out(void *self, const char *p, size_t n)
{
	output_file &o = *static_cast<output_file *>(self);
	size_t done = 0;
	while (done < n) {
		const ssize_t w = write(o.fd_, p + done, n - done);
		if (w < 0 && errno == EINTR)
			continue;
		if (w <= 0) {
			if (!o.why_)
				o.why_ = w < 0 ? errno : ENOSPC;
			break;
		}
		done += static_cast<size_t>(w);
	}
	return static_cast<ssize_t>(done);
}

// The temporary file in the directory of `path`: unnamed where the file
// system makes one, else named and listed as unfinished.  Private until it
// has the owner and the mode of `old`, when it replaces a file; false when
// it can't have them, and the old file is then written in place.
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
	const mode_t mode = old ? 0600 : 0666;
	dir_ = dir;
	leaf_ = leaf_of(path);
	int fd = openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
	if (fd >= 0 && descriptor_path(fd).empty()) {
		close(fd);
		fd = -1;
	}
	for (int tries = 0; fd < 0 && tries < 100; tries++) {
		const std::string temp = temp_name(leaf_);
		int why;
		{
			// Listed, then made: a signal held back here may still come on
			// another thread, at any moment, and must find it listed.
			const signals_held held;
			const int entry = list_unfinished(dir, temp.c_str());
			fd = openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
			why = errno;
			if (fd >= 0) {
				made_unfinished(entry);
				entry_ = entry;
				temp_ = temp;
			} else {
				unlist_unfinished(entry);
			}
		}
		if (fd < 0 && why != EEXIST)
			break;
	}
	if (fd >= 0 && (!old || take_owner_and_mode(fd, *old)) && take(fd, way::replace))
		return true;
	if (fd >= 0)
		close(fd);
	drop();
	return false;
}

// The file itself, opened for writing but left as it is, and an anonymous
// file that takes the output until it is copied in.
bool output_file::open_copy(const std::string &path)
{
	const int target = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
	if (target < 0)
		return false;
	const int fd = anonymous_file();
	if (fd >= 0 && take(fd, way::copy)) {
		target_ = target;
		return true;
	}
	if (fd >= 0)
		close(fd);
	close(target);
	return false;
}

output_file::~output_file()
{
	if (way_ != way::standard_output)
		drop();
}

void output_file::drop()
{
	if (f_ && way_ != way::standard_output)
		std::fclose(f_);
	f_ = nullptr;
	if (entry_ >= 0 || !temp_.empty()) {
		const signals_held held;
		unlinkat(dir_, temp_.c_str(), 0);
		unlist_unfinished(entry_);
		entry_ = -1;
		temp_.clear();
	}
	for (int *fd : {&fd_, &dir_, &target_})
		if (*fd >= 0) {
			close(*fd);
			*fd = -1;
		}
}

// The finished temporary file takes the name.  An unnamed one is first
// linked in under a temporary name.  The close comes before the rename: a
// full disk or a quota on a network file system may show only there.
bool output_file::put_in_place()
{
	const signals_held held;
	if (temp_.empty()) {
		const std::string from = descriptor_path(fd_);
		for (int tries = 0; tries < 100 && temp_.empty(); tries++) {
			// Listed before it is linked: a signal held back here may
			// still come on another thread, at any moment.
			const std::string temp = temp_name(leaf_);
			const int entry = list_unfinished(dir_, temp.c_str());
			if (linkat(AT_FDCWD, from.c_str(), dir_, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
				made_unfinished(entry);
				temp_ = temp;
				entry_ = entry;
				continue;
			}
			const int why = errno;
			unlist_unfinished(entry);
			if (why != EEXIST)
				return false;
		}
		if (temp_.empty())
			return false;
	}
	const int fd = fd_;
	fd_ = -1;
	// A directory removed meanwhile took the temporary file with it: the
	// rename fails.
	if (close(fd) != 0 || renameat(dir_, temp_.c_str(), dir_, leaf_.c_str()) != 0)
		return false;
	unlist_unfinished(entry_);
	entry_ = -1;
	temp_.clear();
	return true;
}

// Copies the finished draft into the file, in an order that leaves the old
// bytes whole unless everything else has succeeded: first the room for the
// new file is taken (without changing its size), so that a full disk or a
// quota shows now; then the part beyond the old end is written, which can
// still be cut off again; only then the old bytes are overwritten, into
// room that the file already has.  What can fail after that is a fault of
// the device, a file system that writes every change to new room (whose
// free space the first steps tested, but can't hold), and SIGKILL.
bool output_file::commit_copy()
{
	struct stat draft, old;
	if (fstat(fd_, &draft) != 0 || fstat(target_, &old) != 0)
		return false;
	const off_t size = draft.st_size, was = old.st_size;
	// Cut in half, the file would be lost after all.
	const signals_held held;
	auto give_back = [&] {
		const int why = errno;
		(void)!ftruncate(target_, was);
		if (size > was)
			fallocate(target_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, was, size - was);
		errno = why;
		return false;
	};
	if (size > 0 && fallocate(target_, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
		return give_back();
	if (size > was && !copy_bytes(fd_, target_, was, size))
		return give_back();
	if (!copy_bytes(fd_, target_, 0, std::min(size, was)))
		return false;
	// A file removed meanwhile, with its directory perhaps, has no name
	// left to show what was written.
	struct stat st;
	if (ftruncate(target_, size) != 0 || fstat(target_, &st) != 0)
		return false;
	if (st.st_nlink == 0) {
		errno = ENOENT;
		return false;
	}
	const int fd = target_;
	target_ = -1;
	return close(fd) == 0;
}

bool output_file::finish()
{
	if (!f_)
		return false;  // finished already
	if (way_ == way::standard_output) {
		if (std::fflush(f_) != 0) {
			why_ = errno;
			return false;
		}
		return !std::ferror(f_);
	}
	// A write that failed before leaves its mark on the stream, and its
	// reason in why_.
	bool ok = !std::ferror(f_);
	ok = std::fclose(f_) == 0 && ok;
	f_ = nullptr;
	if (ok) {
		switch (way_) {
		case way::direct:
			ok = close(fd_) == 0;
			fd_ = -1;
			break;
		case way::replace:
			ok = put_in_place();
			break;
		case way::copy:
			ok = commit_copy();
			break;
		case way::standard_output:
			break;
		}
		if (!ok && !why_)
			why_ = errno;
	}
	drop();
	return ok;
}

void output_file::write_failed(int why) const
{
	if (why_)
		why = why_;
	const std::string reason = why ? std::string(": ") + std::strerror(why) : std::string();
	if (name_.empty())
		error("could not write to standard output%s", reason.c_str());
	error("could not write to file '%s'%s", name_.c_str(), reason.c_str());
}

void output_file::finish_or_fail()
{
	if (!finish())
		write_failed();
}

}  // namespace fern
