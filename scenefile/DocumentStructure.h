// What a parsed tree no longer shows of a document's text: keys that an
// object holds more than once (the reader keeps the last, as jsoncpp does,
// so the others are silently lost) and where the nesting goes deeper than
// the reader goes. One pass over the text, strings and comments skipped as
// jsoncpp skips them, of its own, so that any parser's reader can call it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace scenefile {

// How deep arrays and objects may nest: jsoncpp's classic reader throws
// one level deeper.
constexpr int kMaxNesting = 1000;

struct DuplicateKey {
    // The offset of the key that counts (the last), from the start of the
    // text given.
    std::ptrdiff_t offset;
    // The element it is in ("body[2]", "body[0].fixture[1]", "joint[4]"),
    // empty for the document itself.
    std::string path;
    // "\"body\" is given twice: this one counts, the one at 3:4 is ignored"
    std::string message;
};

struct DocumentStructure {
    // The offset of the first bracket past kMaxNesting, or -1.
    std::ptrdiff_t tooDeep = -1;
    // In text order, at most kMaxDuplicates of them.
    std::vector<DuplicateKey> duplicates;
};

// Enough to show what is wrong.
constexpr std::size_t kMaxDuplicates = 20;

// Only meaningful for text that is JSON as jsoncpp reads it; the scan stops
// at the first bracket past the nesting limit.
DocumentStructure documentStructure(const char* begin, const char* end);

}  // namespace scenefile
