#include "platform/memory.h"

#include <cstdint>
#include <cstdio>

namespace fern {

size_t available_memory()
{
	size_t kib = 0;
	if (std::FILE *f = std::fopen("/proc/meminfo", "r")) {
		char line[128];
		while (std::fgets(line, sizeof line, f))
			if (std::sscanf(line, "MemAvailable: %zu kB", &kib) == 1)
				break;
		std::fclose(f);
	}
	return kib > 0 ? kib * 1024 : SIZE_MAX;
}

}  // namespace fern
