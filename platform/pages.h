// Large blocks of memory straight from the system, zero-filled, on huge
// pages where the system gives them: a picture that is read and written at
// random over many megabytes then misses the processor's address cache far
// less often.
#pragma once

#include <cstddef>

namespace fern {

class page_block {
public:
	page_block() = default;
	// Nothing (data() null) when the memory can't be had.  `huge`: on huge
	// pages where it can; a block touched only here and there is better on
	// small ones, of which only those touched are made (and zeroed).
	explicit page_block(size_t bytes, bool huge = true);
	~page_block();
	page_block(page_block &&o) noexcept;
	page_block &operator=(page_block &&o) noexcept;
	page_block(const page_block &) = delete;
	page_block &operator=(const page_block &) = delete;

	void *data() const { return p_; }
	size_t size() const { return n_; }

private:
	void *p_ = nullptr;
	size_t n_ = 0, mapped_ = 0;
};

}  // namespace fern
