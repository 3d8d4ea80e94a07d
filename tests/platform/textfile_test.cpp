/*
 * Tests of text_file, which hands out a stream's text line by line into a caller's buffer:
 * carriage returns are dropped, a ctrl-z ends the text, and bytes given ahead of the stream come
 * first. Each case builds a text_file over an in-memory stream and compares what successive
 * get_line calls return.
 */
#include "platform/textfile.h"

#include <gtest/gtest.h>

#include <string>

namespace fern {
namespace {

// fmemopen wants a writable buffer, so a copy of `bytes` backs the stream. Each piece is followed
// by "|" to show where one get_line call ended, and a return of 0 ends the loop. `len` must not
// exceed the 200 bytes of `buf`.
std::string read_all(const std::string &bytes, size_t len = 200)
{
	std::string copy = bytes;
	text_file f(fmemopen(copy.data(), copy.size(), "rb"));
	std::string lines;
	char buf[200];
	while (size_t n = f.get_line(buf, len))
		lines += std::string(buf, n) + "|";
	return lines;
}

TEST(TextFile, DropsCarriageReturnsAndStopsAtCtrlZ)
{
	struct {
		const char *name;
		std::string bytes, lines;
	} cases[] = {
		{"crlf", "a b\r\nc\r\n", "a b\n|c\n|"},
		{"lone cr", "a\rb\n", "ab\n|"},
		{"ctrl-z ends", std::string("one\ntwo\x1a three\nfour\n"), "one\n|two|"},
		{"no final newline", "x\ny", "x\n|y|"},
		{"zero bytes are data", std::string("a\0b\n", 4), std::string("a\0b\n|", 5)},
	};
	for (const auto &c : cases)
		EXPECT_EQ(read_all(c.bytes), c.lines) << c.name;
}

// With `len` 4 a piece holds at most 3 bytes, so seven x's and a newline come as 3, 3 and then
// "x\n".
TEST(TextFile, LongLinesComeInPieces) { EXPECT_EQ(read_all(std::string(7, 'x') + "\n", 4), "xxx|xxx|x\n|"); }

// The bytes a look at the start took come first, through the same rules,
// and the copy keeps what was handed out: the text as read.
TEST(TextFile, BytesAheadComeFirstAndTheCopyKeepsTheText)
{
	struct {
		const char *name;
		std::string ahead, rest;
		bool stream;
		std::string text;
	} cases[] = {
		{"ahead, then the stream", "4 1\r", "0\nrest\n", true, "4 10\nrest\n"},
		{"a ctrl-z ahead ends it", "a\x1a", "b\n", true, "a"},
		{"no stream", "x\r\ny", "", false, "x\ny"},
		{"nothing ahead", "", "z\n", true, "z\n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		std::string rest = c.rest;
		// A null stream leaves only the bytes ahead. In the first case the "\r" ending `ahead` is
		// dropped even though the "0" comes from the stream.
		text_file f(c.stream ? fmemopen(rest.data(), rest.size(), "rb") : nullptr, c.ahead);
		std::string copy, lines;
		f.keep_copy(&copy);
		char buf[200];
		while (size_t n = f.get_line(buf, sizeof buf))
			lines += std::string(buf, n);
		EXPECT_EQ(lines, c.text);
		EXPECT_EQ(copy, c.text);
	}
}

TEST(TextFile, DirectoryIsNotOpened)
{
	EXPECT_EQ(text_file::open("/"), nullptr);
	EXPECT_EQ(text_file::open("/nonexistent/file"), nullptr);
}

}  // namespace
}  // namespace fern
