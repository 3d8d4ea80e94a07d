#include "platform/files.h"

#include <sys/stat.h>

#include "base/report.h"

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

// Whether `path` leads to the regular file open as `in`: the same device
// and inode, so another name, a symbolic link and a hard link all count.
static bool is_input_file(const char *path, std::FILE *in)
{
	struct stat a, b;
	return in && fstat(fileno(in), &a) == 0 && S_ISREG(a.st_mode) && stat(path, &b) == 0 && a.st_dev == b.st_dev &&
	       a.st_ino == b.st_ino;
}

output_file::output_file(const std::string &name, std::FILE *in) : f_(stdout), named_(!name.empty())
{
	if (!named_)
		return;
	if (is_input_file(name.c_str(), in))
		error("input and output are the same file '%s'", name.c_str());
	f_ = std::fopen(name.c_str(), "wb");
	if (!f_)
		error("Can't create output file '%s'", name.c_str());
}

output_file::~output_file()
{
	if (named_ && f_)
		std::fclose(f_);
}

bool output_file::finish()
{
	bool ok = std::fflush(f_) == 0 && !std::ferror(f_);
	if (named_) {
		ok = std::fclose(f_) == 0 && ok;
		f_ = nullptr;
	}
	return ok;
}

void output_file::finish_or_fail()
{
	if (!finish())
		output_write_failure();
}

}  // namespace fern
