/*
 * Holds a tiny bitmap font covering only the ten digits and the minus sign, each glyph an
 * eight-by-eight grid of strings in which '#' marks a lit pixel and a space a dark one. glyph
 * finds a character by scanning the table and returns its eight rows, so a pixel sits at
 * rows[y][x] with y and x from 0 to 7.
 */
#include "platform/font.h"

namespace fern {

namespace {

// One entry: the character drawn, and its eight rows from top to bottom, each exactly eight
// characters long.
struct glyph_rows {
	char c;
	const char *rows[8];
};

// Thin strokes, five pixels wide and seven high, with a blank column and row
// to keep neighbours apart.
constexpr glyph_rows font[] = {
	{'0', {"  ###   ",
	       " #   #  ",
	       " #  ##  ",
	       " # # #  ",
	       " ##  #  ",
	       " #   #  ",
	       "  ###   ",
	       "        "}},
	{'1', {"   #    ",
	       "  ##    ",
	       " # #    ",
	       "   #    ",
	       "   #    ",
	       "   #    ",
	       " #####  ",
	       "        "}},
	{'2', {"  ###   ",
	       " #   #  ",
	       "     #  ",
	       "    #   ",
	       "  ##    ",
	       " #      ",
	       " #####  ",
	       "        "}},
	{'3', {" ####   ",
	       "     #  ",
	       "     #  ",
	       "  ###   ",
	       "     #  ",
	       "     #  ",
	       " ####   ",
	       "        "}},
	{'4', {"    #   ",
	       "   ##   ",
	       "  # #   ",
	       " #  #   ",
	       " #####  ",
	       "    #   ",
	       "    #   ",
	       "        "}},
	{'5', {" #####  ",
	       " #      ",
	       " ####   ",
	       "     #  ",
	       "     #  ",
	       " #   #  ",
	       "  ###   ",
	       "        "}},
	{'6', {"   ##   ",
	       "  #     ",
	       " #      ",
	       " ####   ",
	       " #   #  ",
	       " #   #  ",
	       "  ###   ",
	       "        "}},
	{'7', {" #####  ",
	       "     #  ",
	       "    #   ",
	       "   #    ",
	       "   #    ",
	       "  #     ",
	       "  #     ",
	       "        "}},
	{'8', {"  ###   ",
	       " #   #  ",
	       " #   #  ",
	       "  ###   ",
	       " #   #  ",
	       " #   #  ",
	       "  ###   ",
	       "        "}},
	{'9', {"  ###   ",
	       " #   #  ",
	       " #   #  ",
	       "  ####  ",
	       "     #  ",
	       "    #   ",
	       "  ##    ",
	       "        "}},
	{'-', {"        ",
	       "        ",
	       "        ",
	       " #####  ",
	       "        ",
	       "        ",
	       "        ",
	       "        "}},
};

}  // namespace

const char *const *glyph(char c)
{
	// A linear scan of eleven entries; the first match wins.
	for (const glyph_rows &g : font)
		if (g.c == c)
			return g.rows;
	// Any other character, a space or a letter too, has no glyph: null, to be checked before any
	// row is read.
	return nullptr;
}

}  // namespace fern
