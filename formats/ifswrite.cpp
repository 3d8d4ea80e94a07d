#include "formats/ifswrite.h"

#include "platform/files.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace fern {

namespace {

// The reader takes a line of up to 199 bytes with its line feed: the rest
// of a longer one would be read as a line of its own.
constexpr size_t longest_line = 198;

// A comment's bytes as the reader gets them back: a carriage return would
// be dropped, a Ctrl-Z would end the file there and lose the set, and a
// zero byte is no text.
char safe(char c) { return c == '\r' || c == '\x1a' || c == '\0' ? '?' : c; }

bool put_line(std::FILE *f, const std::string &line)
{
	return std::fwrite(line.data(), 1, line.size(), f) == line.size() && std::fputc('\n', f) != EOF;
}

// `text` in comment lines that start with `lead`, each line of it in lines
// of its own, each no longer than the reader takes.
bool write_comment(std::FILE *f, const std::string &text, const char *lead)
{
	const size_t room = longest_line - std::strlen(lead);
	size_t at = 0;
	do {
		const size_t end = std::min(text.find('\n', at), text.size());
		const size_t n = std::min(end - at, room);
		std::string line = lead;
		for (size_t i = at; i < at + n; i++)
			line += safe(text[i]);
		if (!put_line(f, line))
			return false;
		at += n;
		if (at < text.size() && text[at] == '\n')
			++at;
	} while (at < text.size());
	return true;
}

// A line kept from another file: as it was, when the reader took it as a
// comment line; what does not fit on one goes on in comment lines of its
// own.
bool write_kept(std::FILE *f, const std::string &line)
{
	if (line.empty() || line[0] != '#')
		return write_comment(f, line, "# ");
	const size_t first = std::min({line.find('\n'), line.size(), longest_line});
	if (!write_comment(f, line.substr(0, first), ""))
		return false;
	const size_t rest = first + (first < line.size() && line[first] == '\n' ? 1 : 0);
	return rest >= line.size() || write_comment(f, line.substr(rest), "#");
}

// The shortest decimal form that reads back to v exactly.
void add_number(std::string &line, double v)
{
	char buf[32];
	const auto r = std::to_chars(buf, buf + sizeof buf, v);
	if (!line.empty())
		line += ' ';
	line.append(buf, r.ptr);
}

void add_number(std::string &line, int v)
{
	if (!line.empty())
		line += ' ';
	line += std::to_string(v);
}

// Entries from the last that is not 0 0 0 on read back as zero anyway.
int colours_to_write(const ifs_set &set)
{
	int n = set.n_colours;
	while (n > 0) {
		const ifs_colour &c = set.colours[n - 1];
		if (c.r != 0 || c.g != 0 || c.b != 0)
			break;
		n--;
	}
	return n;
}

}  // namespace

bool ifswrite(std::FILE *f, const ifs_set &set, const char *comment, const std::vector<std::string> &kept)
{
	for (const std::string &line : kept)
		if (!write_kept(f, line))
			return false;
	if (!write_comment(f, comment, "# "))
		return false;
	std::string line;
	add_number(line, maps_in_use(set));
	add_number(line, set.density);
	add_number(line, set.imm);
	if (!put_line(f, line))
		return false;
	line.clear();
	for (double a : set.area)
		add_number(line, a);
	if (!put_line(f, line))
		return false;
	for (int i = 0; i < maps_in_use(set); i++) {
		const ifs_map &m = set.maps[i];
		line.clear();
		for (double v : {m.a, m.b, m.c, m.d, m.e, m.f, m.p})
			add_number(line, v);
		add_number(line, m.colour);
		add_number(line, m.group);
		if (!put_line(f, line))
			return false;
	}
	for (int i = 0; i < colours_to_write(set); i++) {
		const ifs_colour &c = set.colours[i];
		line.clear();
		for (int v : {c.r, c.g, c.b})
			add_number(line, v);
		if (!put_line(f, line))
			return false;
	}
	// What is still buffered may fail too: a full disk shows here.
	return std::fflush(f) == 0;
}

void ifswrite_file(const std::string &name, const ifs_set &set, const std::string &comment)
{
	output_file out(name, nullptr);
	if (!ifswrite(out.get(), set, comment.c_str()))
		output_write_failure();
	out.finish_or_fail();
}

}  // namespace fern
