// The explorer's pictures: each round is fernbake's colour picture of the
// same area and size at its density, byte for byte, on one thread or many;
// the rounds grow until the picture is done; a new job ends the old one.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fernview/explore_paint.h"
#include "formats/ifsread.h"
#include "platform/textfile.h"
#include "tests/support/run.h"

namespace fern {
namespace {

using namespace fern::test;

const std::string examples = std::string(SOURCE_DIR) + "/examples/";

// Every round a painter finishes, in order.
class rounds {
public:
	explicit rounds(int threads) : p_(threads, [this] { collect(); }) {}

	painter &get() { return p_; }

	// Waits until the job's last round came; false after `seconds`.
	bool wait_last(uint64_t job, int seconds)
	{
		std::unique_lock<std::mutex> l(m_);
		return cv_.wait_for(l, std::chrono::seconds(seconds), [&] {
			for (const painted &r : all_)
				if (r.job == job && r.last)
					return true;
			return false;
		});
	}
	std::vector<painted> all()
	{
		std::lock_guard<std::mutex> l(m_);
		return all_;
	}

private:
	// On the painter's thread, right after each round.
	void collect()
	{
		painted r;
		if (!p_.take(r))
			return;
		std::lock_guard<std::mutex> l(m_);
		all_.push_back(std::move(r));
		cv_.notify_all();
	}

	std::mutex m_;
	std::condition_variable cv_;
	std::vector<painted> all_;
	painter p_;  // last: it calls on the others until it is gone
};

paint_job job_of(const std::string &file, int w, int h)
{
	ifs_store store;
	std::unique_ptr<text_file> in = text_file::open(file.c_str());
	EXPECT_TRUE(in);
	ifsread(*in, store.set, 0);
	paint_job j;
	j.maps.assign(store.maps.begin(), store.maps.begin() + store.set.size);
	std::copy(store.colours.begin(), store.colours.end(), j.colours.begin());
	j.imm = store.set.imm;
	j.density = j.imm > 1 ? store.set.density / j.imm : store.set.density;
	const double *a = store.set.area;
	j.v = {{a[0], a[1], a[2], a[3]}, w, h};
	return j;
}

// fernbake's colour picture as 0xRRGGBB, row after row.
std::vector<uint32_t> fernbake_picture(const std::string &file, int w, int h, int rung)
{
	char factor[32];
	std::snprintf(factor, sizeof factor, "%.17g", std::ldexp(1.0, 2 * rung));
	const run_result r =
		run(FERNBAKE, {"-q", "-c", "-x", std::to_string(w), "-y", std::to_string(h), "-r", factor, file});
	EXPECT_EQ(r.status, 0) << r.err;
	const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
	EXPECT_EQ(r.out.substr(0, header.size()), header);
	std::vector<uint32_t> rgb;
	for (size_t i = header.size(); i + 2 < r.out.size(); i += 3)
		rgb.push_back(uint32_t{static_cast<uint8_t>(r.out[i])} << 16 |
		              uint32_t{static_cast<uint8_t>(r.out[i + 1])} << 8 | static_cast<uint8_t>(r.out[i + 2]));
	return rgb;
}

TEST(ExplorePaint, every_round_is_fernbakes_picture_at_its_density)
{
	const struct {
		const char *file;
		int w, h;
	} cases[] = {
		{"fern.ifs", 60, 115},      // one group, no colour lines
		{"twins.ifs", 125, 60},     // two groups
		{"maple.ifs", 70, 70},      // colour lines
		{"pentagons.ifs", 64, 64},  // intensity levels
	};
	for (const auto &c : cases) {
		for (int threads : {1, 2}) {
			SCOPED_TRACE(std::string(c.file) + ", threads " + std::to_string(threads));
			rounds r(threads);
			const uint64_t job = r.get().paint(job_of(examples + c.file, c.w, c.h));
			ASSERT_TRUE(r.wait_last(job, 120));
			const std::vector<painted> all = r.all();
			ASSERT_FALSE(all.empty());
			int rung = all.front().rung;
			for (const painted &p : all) {
				SCOPED_TRACE(p.rung);
				EXPECT_EQ(p.rung, rung++) << "rounds one after another";
				// Counted from 1, of as many as the last one's number.
				EXPECT_EQ(p.round, p.rung - all.front().rung + 1);
				EXPECT_EQ(p.rounds, all.back().round) << "the share inside holds from round to round";
				ASSERT_EQ(p.v.w, c.w);
				ASSERT_EQ(p.v.h, c.h);
				EXPECT_TRUE(p.rgb == fernbake_picture(examples + c.file, c.w, c.h, p.rung));
			}
			EXPECT_TRUE(all.back().last);
		}
	}
}

TEST(ExplorePaint, rounds_start_near_a_quarter_million_iterations_and_end_far_beyond_the_files_density)
{
	const struct {
		double density, pixels;
		bool intensity;
		int first;
	} firsts[] = {
		{10, 1024 * 768, false, -2},                                                      // 491,520 iterations
		{1, 1024 * 768, false, 0},   {0.01, 60 * 115, false, 6}, {1e6, 1000, false, -5},  // 976,562
		{10, 1024 * 768, true, -2},  {0.01, 60 * 115, true, 0},  // levels fill up beyond the file's density
	};
	for (const auto &f : firsts) {
		const int k = first_rung(f.density, f.pixels, f.intensity);
		EXPECT_EQ(k, f.first) << f.density << " " << f.pixels;
	}
	const double d = 10, px = 1024 * 768;
	// All points inside: done at 256 times the file's density.
	EXPECT_FALSE(is_last_rung(3, d, px, static_cast<int64_t>(64 * d * px), false));
	EXPECT_TRUE(is_last_rung(4, d, px, static_cast<int64_t>(256 * d * px), false));
	// Most of them outside a zoomed view: on, but no further than 2^33
	// iterations a round.
	EXPECT_FALSE(is_last_rung(4, d, px, static_cast<int64_t>(2 * d * px), false));
	EXPECT_TRUE(is_last_rung(5, d, px, static_cast<int64_t>(2 * d * px), false));
	EXPECT_LE(rung_density(d, 5) * px, most_iterations);
	EXPECT_TRUE(is_last_rung(0, d, px, 0, true));
	EXPECT_FALSE(is_last_rung(-1, d, px, 0, true));

	// The last rung as a round tells it, from the share of its points that
	// fell inside.
	const struct {
		int rung;
		double share;
		bool intensity;
		int last;
	} lasts[] = {
		{-2, 1, false, 4},     // all inside: 256 times the density
		{3, 1, false, 4},      //
		{4, 1, false, 4},      // the last itself
		{-2, 0.25, false, 5},  // a quarter inside: one round more
		{-2, 0.01, false, 5},  // few: until a round would be too large
		{-2, 0, false, 5},     //
		{-2, 0.5, true, 0},    // levels: the file's own density
	};
	for (const auto &l : lasts) {
		SCOPED_TRACE(testing::Message() << l.rung << " " << l.share);
		const auto inside = static_cast<int64_t>(l.share * rung_density(d, l.rung) * px);
		EXPECT_EQ(expected_last_rung(l.rung, d, px, inside, l.intensity), l.last);
	}
}

TEST(ExplorePaint, a_new_job_ends_the_old_one_after_its_first_round)
{
	rounds r(2);
	// A big picture with many rounds, changed as soon as it shows.
	paint_job a = job_of(examples + "fern.ifs", 400, 600);
	const uint64_t first = r.get().paint(a);
	ASSERT_TRUE([&] {
		for (int i = 0; i < 600; i++) {
			if (!r.all().empty())
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
		return false;
	}());
	paint_job b = a;
	b.v.w = b.v.h = 100;
	const uint64_t second = r.get().paint(b);
	ASSERT_TRUE(r.wait_last(second, 120));
	const std::vector<painted> all = r.all();
	bool seen_second = false;
	int rung = 0;
	for (const painted &p : all) {
		if (p.job == second) {
			EXPECT_EQ(p.rung, seen_second ? rung + 1 : first_rung(b.density, 100 * 100, false));
			rung = p.rung;
			seen_second = true;
		} else {
			EXPECT_EQ(p.job, first);
			EXPECT_FALSE(seen_second) << "a round of the old job after the new one's";
			EXPECT_FALSE(p.last) << "the old job drawn to its end";
		}
	}
}

}  // namespace
}  // namespace fern
