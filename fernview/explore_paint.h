// The explorer's pictures: fernbake's colour density picture of a set on a
// view, drawn on every core in rounds of growing density, each a whole
// picture of its own, so that the window shows a rough picture at once and
// a smoother one after each round.
//
// Every round starts the generator anew, as fernbake does: the round drawn
// at 4^k times the data file's density is byte for byte fernbake's -c
// picture of the same area and size with -r 4^k (the file's own density for
// k = 0).  A change of the set or the view starts a new job; the round
// being drawn is then given up, unless it is the first of its job, which is
// always finished and shown, so that dragging a map shows it moving.
#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/ifs.h"
#include "fernview/explore_view.h"

namespace fern {

class tone_map;

// A set on a view: what the painter draws.
struct paint_job {
	std::vector<ifs_map> maps;
	std::array<ifs_colour, 16> colours{};
	double density = 1;  // the data file's, less intensity levels as fernbake reduces it
	int16_t imm = 0;
	view v{{0, 1, 0, 1}, 2, 2};
};

// A finished round.
struct painted {
	std::vector<uint32_t> rgb;   // 0xRRGGBB, row after row
	view v{{0, 1, 0, 1}, 0, 0};  // what it shows, and its size
	uint64_t job = 0;            // the number paint() gave its job
	int rung = 0;                // drawn at density * 4^rung
	int64_t points = 0;          // the points that fell inside the picture
	bool last = false;           // the job's last round: the picture is done
	int round = 0;               // which round of the job, from 1
	int rounds = 0;              // how many it will take, as far as this one tells
	double seconds = 0;          // from the job's start to the round's end
};

// The rounds of a job.  The first has at least first_iterations; each
// further one four times the one before, until the points inside reach 128
// times the density's worth (256 times, when all fall inside), or a round
// would exceed most_iterations.  An intensity picture's levels fill up with
// density: it stops at the file's own.
constexpr double first_iterations = 1 << 18;
constexpr double most_iterations = 8589934592.0;  // 2^33

int first_rung(double density, double pixels, bool intensity);
bool is_last_rung(int rung, double density, double pixels, int64_t inside, bool intensity);
// The last rung, as a round at `rung` with `inside` points tells: the
// rounds after it keep the share of their points that fell inside.
int expected_last_rung(int rung, double density, double pixels, int64_t inside, bool intensity);
inline double rung_density(double density, int rung) { return std::ldexp(density, 2 * rung); }

class painter {
public:
	// Draws on up to `threads` threads; `painted` is called on the
	// painter's thread whenever a round is ready.
	painter(int threads, std::function<void()> ready);
	~painter();
	painter(const painter &) = delete;
	painter &operator=(const painter &) = delete;

	// Starts a job, in place of the one before; returns its number.
	uint64_t paint(paint_job job);

	// The newest round finished since the last call, in `out`; false when
	// none has been.
	bool take(painted &out);

	// Why the last job could not be drawn ("" when it could).
	std::string failure();

private:
	void run();
	void draw(const paint_job &job, uint64_t number);
	template <class Plane>
	void draw_rounds(const paint_job &job, uint64_t number);
	void publish(painted &p);

	int threads_;
	std::function<void()> ready_;
	std::mutex m_;
	std::condition_variable wake_;
	std::optional<paint_job> next_;
	uint64_t posted_ = 0;              // the newest job's number
	std::atomic<uint64_t> newest_{0};  // the same, for the stop tests
	std::atomic<bool> quit_{false};
	painted done_;  // the newest finished round, not yet taken
	bool fresh_ = false;
	std::string failure_;
	std::map<double, std::unique_ptr<tone_map>> tones_;  // by density; the painter's thread's own
	std::thread thread_;
};

}  // namespace fern
