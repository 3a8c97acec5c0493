// What jsoncpp's classic reader lets pass without a word, found in the text
// itself: a UTF-8 byte order mark (skipped), number tokens that are no JSON
// numbers (a lone "-" reads as 0, "1." as 1), and text after the document
// (never read).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// 3 when the text starts with a UTF-8 byte order mark, else 0.
size_t byteOrderMarkLength(const std::string& text);

// One line per problem, each starting with its place ("line 3, column 14:
// ..."). Only meaningful for text that jsoncpp parsed.
std::vector<std::string> documentTextProblems(const char* begin, const char* end);
