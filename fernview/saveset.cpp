#include "fernview/saveset.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/report.h"
#include "fernview/display.h"
#include "formats/ifswrite.h"
#include "platform/program.h"

namespace fern {

namespace {

constexpr int last_number = 999;

// Points per pixel in the file.  fernview's pictures are sparse; fernbake
// makes one picture of the set and may take its time.  Tried on sets of 2
// to 8 maps at 640 x 480: at 1 the strands of sets of few maps break up,
// at 16 sets of many maps turn into one black blot, and 4 shows both well
// in a hundredth of a second.
constexpr double file_density = 4.0;

// Creates the first fernview-NNN.ifs that does not exist, exclusively: a
// name that another program takes meanwhile, or a link, is passed over,
// never written through.  nullptr with errno set when none can be made
// (EEXIST: all are taken); name holds the last one tried.  The file is
// listed as unfinished in `entry`, so that a signal that ends the program
// before it is written removes it.
std::FILE *create_numbered(char (&name)[32], int &entry)
{
	for (int n = 1; n <= last_number; n++) {
		std::snprintf(name, sizeof name, "fernview-%03d.ifs", n);
		int fd;
		{
			const signals_held held;
			fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
			if (fd >= 0)
				entry = list_unfinished(AT_FDCWD, name);
		}
		if (fd < 0) {
			if (errno == EEXIST)
				continue;
			return nullptr;
		}
		std::FILE *f = fdopen(fd, "w");
		if (!f) {
			const int e = errno;
			close(fd);
			unlink(name);
			unlist_unfinished(entry);
			errno = e;
		}
		return f;
	}
	return nullptr;
}

// Writes the file and closes it; false with errno when a write or the close
// failed.
bool write_set(std::FILE *f, const ifs_set &set, const std::string &comment, const std::vector<std::string> &kept)
{
	const bool written = ifswrite(f, set, comment.c_str(), kept);
	const int e = errno;
	const bool closed = std::fclose(f) == 0;
	if (!written)
		errno = e;
	return written && closed;
}

}  // namespace

double saved_density(const ifs_set &set)
{
	// fernbake divides the density by the levels of an intensity picture.
	return file_density * std::max<int>(1, set.imm);
}

bool save_numbered(const ifs_set &set, const std::function<std::string(const char *name)> &comment, std::string &saved,
                   std::string &why, const std::vector<std::string> &kept)
{
	char name[32];
	int entry = -1;
	std::FILE *f = create_numbered(name, entry);
	const bool created = f != nullptr;
	if (created && write_set(f, set, comment(name), kept)) {
		unlist_unfinished(entry);
		saved = name;
		return true;
	}
	const int e = errno;
	// Half a file is no use to anyone.
	if (created) {
		unlink(name);
		unlist_unfinished(entry);
	}
	char buf[160];
	if (e == EEXIST)
		std::snprintf(buf, sizeof buf, "can't save: fernview-001.ifs to fernview-%03d.ifs all exist",
		              last_number);
	else
		std::snprintf(buf, sizeof buf, "can't save %s: %s", name, std::strerror(e));
	why = buf;
	return false;
}

void saveset(screen &s, const ifs_set &set)
{
	ifs_set out = set;
	out.density = saved_density(set);
	auto comment = [&set](const char *name) {
		char c[200];
		std::snprintf(c, sizeof c,
		              "%s: a random set of %d maps that fernview drew; fernbake -x 640 -y 480 %s draws it as "
		              "the window showed it",
		              name, maps_in_use(set), name);
		return std::string(c);
	};
	std::string name, why;
	if (save_numbered(out, comment, name, why)) {
		std::printf("saved %s\n", name.c_str());
		std::fflush(stdout);
		return;
	}
	warning("%s", why.c_str());
	s.x = s.y = 0;
	s.colour = static_cast<uint8_t>(set.max_colour);
	showtext(s, why.c_str());
}

}  // namespace fern
