#include "platform/pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <utility>

namespace fern {

namespace {

constexpr size_t huge_page = size_t{2} << 20;

}  // namespace

page_block::page_block(size_t bytes, bool huge) : n_(bytes)
{
	if (bytes == 0)
		return;
	bytes = (bytes + 4095) & ~size_t{4095};  // whole pages
	// Mapped with a huge page's worth to spare, so that the block can start
	// on a huge page's boundary.
	const size_t big = huge && bytes >= huge_page;
	mapped_ = bytes + (big ? huge_page : 0);
	void *m = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (m == MAP_FAILED) {
		mapped_ = n_ = 0;
		return;
	}
	uintptr_t at = reinterpret_cast<uintptr_t>(m);
	if (big) {
		const uintptr_t aligned = (at + huge_page - 1) & ~(huge_page - 1);
		// The pieces before and after the aligned block go back.
		if (aligned > at)
			munmap(m, aligned - at);
		const uintptr_t end = at + mapped_, used = aligned + bytes;
		if (end > used)
			munmap(reinterpret_cast<void *>(used), end - used);
		at = aligned;
		mapped_ = bytes;
		madvise(reinterpret_cast<void *>(at), bytes, MADV_HUGEPAGE);
	}
	p_ = reinterpret_cast<void *>(at);
}

page_block::~page_block()
{
	if (p_)
		munmap(p_, mapped_);
}

page_block::page_block(page_block &&o) noexcept
	: p_(std::exchange(o.p_, nullptr)), n_(std::exchange(o.n_, 0)), mapped_(std::exchange(o.mapped_, 0))
{
}

page_block &page_block::operator=(page_block &&o) noexcept
{
	if (this != &o) {
		if (p_)
			munmap(p_, mapped_);
		p_ = std::exchange(o.p_, nullptr);
		n_ = std::exchange(o.n_, 0);
		mapped_ = std::exchange(o.mapped_, 0);
	}
	return *this;
}

}  // namespace fern
