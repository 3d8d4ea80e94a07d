#include "platform/files.h"

#include <sys/stat.h>

namespace fern {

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

}  // namespace fern
