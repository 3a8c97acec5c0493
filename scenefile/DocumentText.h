// What jsoncpp's classic reader lets pass without a word, found in the text
// itself: a UTF-8 byte order mark (skipped), number tokens that are no JSON
// numbers (a lone "-" reads as 0, "1." as 1), and text after the document
// (never read). And the lines and columns of places in a text, counted as
// jsoncpp counts them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "scenefile/Result.h"

// 3 when the text starts with a UTF-8 byte order mark, else 0.
size_t byteOrderMarkLength(const std::string& text);

struct TextProblem {
    sarnex::Code code;
    std::ptrdiff_t offset;  // from the start of the text given
    std::string message;
};

// One entry per problem, in text order. Only meaningful for text that
// jsoncpp parsed.
std::vector<TextProblem> documentTextProblems(const char* begin, const char* end);

// Puts the problems in text order (those without an offset first, each
// group in the order given) and sets the line and column (both from 1) of
// each offset into the text. A line ends at "\n", "\r\n" or a lone "\r",
// as in jsoncpp's error messages. One pass over the text.
void placeProblems(const char* begin, const char* end, std::vector<sarnex::Problem>* problems);
