// The printer port: the first parallel printer, written one byte at a time.
//
// Each byte is one write() straight to the device, so that a printer that
// is off or off line stops the job at the byte it refused.  Nothing is
// buffered and nothing is retried.
#pragma once

namespace fern {

constexpr const char *printer_device = "/dev/lp0";

class printer_port {
public:
	// Opens the device at `path` for writing; when it can't be opened,
	// every put() fails.
	explicit printer_port(const char *path = printer_device);
	~printer_port();
	printer_port(const printer_port &) = delete;
	printer_port &operator=(const printer_port &) = delete;

	// Sends one byte; false when it was not delivered.
	bool put(unsigned char byte);

private:
	int fd_;
};

}  // namespace fern
