// Which of the two ways of the scene file format a document writes its
// floats in: hex strings of their bits, or real numbers. A program that saves
// a world it read keeps the style of the file it came from.
#pragma once

#include <cstddef>

namespace scenefile {

enum class FloatStyle { Hex, Decimal };

// The style most floats of the text are written in. A real number (a number
// with a point or an exponent) counts for decimal, a string value that
// starts with eight hex digits (and is no name) for hex; integers count for
// neither, since both styles write 0 and 1 as integers. Comments are
// skipped. Without any float that tells, the style is hex, the bit-exact
// one.
FloatStyle floatStyleOfText(const char* text, size_t size);

// The same for the text of a regular file, read from its start until the
// style is clear; hex for a file that cannot be read.
FloatStyle floatStyleOfFile(const char* path);

}  // namespace scenefile
