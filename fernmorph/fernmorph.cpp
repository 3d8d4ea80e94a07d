#include "fernmorph/fernmorph.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/options.h"
#include "base/report.h"
#include "engine/ifs.h"
#include "engine/morph.h"
#include "formats/ifsread.h"
#include "formats/ifswrite.h"
#include "picture/colours.h"
#include "platform/files.h"
#include "platform/textfile.h"

namespace fern {

namespace {

constexpr int most_frames = 10000;    // -n
constexpr long most_files = 1000000;  // numbered in six digits

constexpr option_help options[] = {
	{"-n FRAMES", "frames from one keyframe to the next (default 24)"},
	{"-l", "loop: go on from the last keyframe back to the first"},
	{"-k DIR", "write the sets as data files into DIR (made if missing)"},
	{"-t", "trace: echo the later arguments, say what was written"},
};

void usage(std::FILE *to)
{
	std::fprintf(to, "Usage:\n"
	                 "\tfernmorph [options] A.ifs B.ifs [C.ifs ...] -k directory\n"
	                 "Options are: -n -l -k -t\n"
	                 "\n");
}

constexpr program_about about{
	.name = "fernmorph",
	.usage = usage,
	.takes_value = "nk",
	.synopsis = "[OPTION]... A.IFS B.IFS [C.IFS]... -k DIR",
	.purpose = "Write the sets between two or more sets, as numbered data files.",
	.options = options,
	.notes = "The files are DIR/000000.ifs, DIR/000001.ifs, ...: the first keyframe, the sets\n"
		 "on the way to the next, that keyframe, and so on.\n",
};

// A keyframe as the reader leaves it; "Can't open input file" when it
// can't be read.
std::unique_ptr<ifs_store> read_keyframe(const std::string &name)
{
	std::FILE *f = open_for_reading(name.c_str());
	if (!f)
		error("Can't open input file '%s'", name.c_str());
	text_file in(f);
	auto store = std::make_unique<ifs_store>();
	ifsread(in, store->set, 0);
	return store;
}

bool has_colour_lines(const ifs_set &set)
{
	for (int i = 0; i < set.n_colours; i++)
		if (set.colours[i].r || set.colours[i].g || set.colours[i].b)
			return true;
	return false;
}

// Keyframes that are all drawn in the same way: one intensity mode, and
// beside a keyframe with colour lines, one without them takes the colours
// it is drawn in, so that its maps don't fade to black on the way.
void match_keyframes(std::vector<std::unique_ptr<ifs_store>> &keys, const std::vector<std::string> &names)
{
	bool any_lines = false;
	for (size_t i = 0; i < keys.size(); i++) {
		const ifs_set &s = keys[i]->set;
		if (s.imm != keys[0]->set.imm)
			error("keyframes in different intensity modes: '%s' has imm %d, '%s' %d", names[0].c_str(),
			      keys[0]->set.imm, names[i].c_str(), s.imm);
		any_lines = any_lines || has_colour_lines(s);
	}
	if (!any_lines)
		return;
	for (auto &k : keys) {
		if (has_colour_lines(k->set))
			continue;
		const level_palette palette = colour_points(k->set);
		for (int i = 0; i < k->set.n_colours && i < static_cast<int>(palette.size()); i++)
			k->set.colours[i] = {palette[i].r, palette[i].g, palette[i].b};
	}
}

std::string frame_name(const std::string &dir, long frame)
{
	char leaf[32];
	std::snprintf(leaf, sizeof leaf, "%06ld.ifs", frame);
	return dir + "/" + leaf;
}

// The first comment: the command that made the file, and where on the path
// it lies.
std::string frame_comment(const morph_options &o, long frame, int segment, int step)
{
	std::string c = "fernmorph -n " + std::to_string(o.frames) + (o.loop ? " -l" : "");
	for (const std::string &k : o.keys)
		c += " " + k;
	c += ": frame " + std::to_string(frame) + ", ";
	const int n = static_cast<int>(o.keys.size());
	const int from = segment % n, to = (segment + 1) % n;
	if (step == 0)
		return c + "keyframe " + std::to_string(from) + " (" + o.keys[from] + ")";
	return c + std::to_string(step) + "/" + std::to_string(o.frames) + " of the way from keyframe " +
	       std::to_string(from) + " (" + o.keys[from] + ") to keyframe " + std::to_string(to) + " (" + o.keys[to] +
	       ")";
}

// Every number of a set finite, as a data file can hold it: keyframes near
// the end of the doubles' range may take their in-between sets beyond it.
bool finite_set(const ifs_set &set)
{
	bool finite = std::isfinite(set.density);
	for (double v : set.area)
		finite = finite && std::isfinite(v);
	for (int i = 0; i < maps_in_use(set); i++) {
		const ifs_map &m = set.maps[i];
		for (double v : {m.a, m.b, m.c, m.d, m.e, m.f, m.p})
			finite = finite && std::isfinite(v);
	}
	return finite;
}

}  // namespace

morph_options parse_morph_options(int argc, char **argv)
{
	morph_options o;
	auto name = [&](const char *arg) { o.keys.emplace_back(arg); };
	auto flag = [&](char flag, const char *value) {
		if (!value && std::strchr(about.takes_value, flag))
			error("-%c: value missing", flag);
		switch (flag) {
		case 'n': {
			const long long v = strict_integer(value, "-n");
			if (v < 1 || v > most_frames)
				error("-n: frames must be 1 to %d", most_frames);
			o.frames = static_cast<int>(v);
			break;
		}
		case 'l':
			o.loop = true;
			break;
		case 'k':
			if (!o.sets.empty())
				error("-k: too many directories");
			if (!*value)
				error("-k: directory name empty");
			o.sets = value;
			break;
		default:
			refuse_flag(flag, about);
		}
	};
	walk_options(argc, argv, about, o.trace, name, flag);
	if (o.keys.size() < 2) {
		usage(stderr);
		error("two keyframes at least, please");
	}
	if (o.sets.empty())
		error("-k: which directory to write the sets in?");
	const long segments = static_cast<long>(o.keys.size()) - (o.loop ? 0 : 1);
	if (segments * o.frames + (o.loop ? 0 : 1) > most_files)
		error("-n: more than %ld files to write", most_files);
	return o;
}

// Calls each(frame, segment, step, set) for every frame in order: the
// keyframe at step 0 of its stretch, without a loop the last one at the end.
template <class Each>
void for_each_frame(const morph_path &path, const morph_options &o, Each each)
{
	long frame = 0;
	ifs_store between;
	for (int segment = 0; segment < path.segments(); segment++)
		for (int step = 0; step < o.frames; step++) {
			path.set_at(segment, static_cast<double>(step) / o.frames, between.set);
			each(frame++, segment, step, between.set);
		}
	if (!o.loop) {
		path.set_at(path.segments() - 1, 1, between.set);
		each(frame, path.segments(), 0, between.set);
	}
}

int fernmorph(int argc, char **argv)
{
	const morph_options o = parse_morph_options(argc, argv);
	std::vector<std::unique_ptr<ifs_store>> keys;
	for (const std::string &k : o.keys)
		keys.push_back(read_keyframe(k));
	match_keyframes(keys, o.keys);
	std::vector<const ifs_set *> sets;
	for (const auto &k : keys)
		sets.push_back(&k->set);
	const morph_path path(sets, o.loop);
	// Every set checked before the first is written.
	for_each_frame(path, o, [&](long frame, int segment, int, const ifs_set &set) {
		if (!finite_set(set))
			error("frame %ld: numbers beyond the range of doubles on the way from '%s'", frame,
			      o.keys[segment].c_str());
	});
	make_directory(o.sets);

	long files = 0;
	for_each_frame(path, o, [&](long frame, int segment, int step, const ifs_set &set) {
		ifswrite_file(frame_name(o.sets, frame), set, frame_comment(o, frame, segment, step));
		files++;
	});

	if (o.trace)
		std::printf("%ld sets in %s\n", files, o.sets.c_str());
	return 0;
}

}  // namespace fern
