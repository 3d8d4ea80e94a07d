/*
 * Wraps one write-only descriptor; when the open fails, fd_ stays negative and every put() returns
 * false.
 */
#include "platform/printer.h"

#include <fcntl.h>
#include <unistd.h>

namespace fern {

printer_port::printer_port(const char *path) : fd_(open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC)) {}

printer_port::~printer_port()
{
	if (fd_ >= 0)
		close(fd_);
}

bool printer_port::put(unsigned char byte) { return fd_ >= 0 && write(fd_, &byte, 1) == 1; }

}  // namespace fern
