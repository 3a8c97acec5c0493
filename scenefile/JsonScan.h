// A scene file's text as jsoncpp's classic reader reads it, in one pass over
// the characters:
//  - whether jsoncpp accepts it, the same way jsoncpp decides (its tokens,
//    its comments, its number and string rules, its depth limit, the text
//    it never reads after the document);
//  - what it lets pass without a word (DocumentText.h: number tokens that
//    are no JSON numbers, text after the document);
//  - the same document as plain JSON for the fast parser (FastDocument.h),
//    rewritten in place to the same length: comments blanked, numbers that
//    JSON writes otherwise written as JSON numbers of the same value and
//    type; what no JSON text of that length holds (a string with invalid
//    UTF-8 or a raw control character, a number such as "1.") is blanked,
//    a token jsoncpp takes as a separator after a comment becomes a comma,
//    and then the text as it was is kept in `original` to read it from;
//  - the arrays and objects longer than a chunk, cut into chunks at element
//    boundaries, so that the fast parser never holds more than a chunk;
//  - for text jsoncpp refuses, a text of the same length and line breaks on
//    which jsoncpp finds the same errors with little memory (`skeleton`):
//    every value completed before the error is blanked to a placeholder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scenefile/DocumentStructure.h"
#include "scenefile/DocumentText.h"

namespace scenefile {

// How much text the fast parser takes at once, about.
constexpr uint32_t kChunkBytes = 64 * 1024;

// How deep jsoncpp's classic reader nests values (the root is at depth 1):
// kMaxNesting (DocumentStructure.h); one level more and it throws.

// A run of elements (or members) of a large container.
struct TextChunk {
    uint32_t begin;  // where the first element (a member's key) starts
    uint32_t end;    // where the last one ends
    uint32_t first;  // index of the first element in the container
    uint32_t count;
};

// An array or object spanning at least a chunk.
struct LargeContainer {
    uint32_t start;  // its '[' or '{'
    uint32_t end;    // after its ']' or '}'
    bool object;
    uint32_t count;  // elements, or members as written (duplicates included)
    // Of an array: the index of its first null element, or `count`.
    uint32_t firstNull;
    std::vector<TextChunk> chunks;
};

enum class JsonVerdict { kAccepted, kSyntaxError, kTooDeep };

struct JsonScan {
    JsonVerdict verdict = JsonVerdict::kAccepted;
    // The root value (accepted text).
    uint32_t rootStart = 0;
    uint32_t rootEnd = 0;
    // The large containers, in the order of their starts.
    std::vector<LargeContainer> large;
    // What jsoncpp lets pass (DocumentText.h), in text order.
    std::vector<TextProblem> problems;
    // The text before its first rewrite that lost what it held or changed
    // its tokens, or null when there was none (the rewritten text then
    // holds every value and every key where it was).
    const char* original = nullptr;
    std::string originalCopy;
    // Where the depth limit was reached (kTooDeep).
    uint32_t tooDeepAt = 0;
    // For a refused text: the same text with what came before the error
    // blanked to placeholders, for jsoncpp to find the error in.
    std::string skeleton;
};

// Texts of this size and more are scanned on a few threads at once, each
// taking a stretch of a long array ahead (JsonScan.cpp), at most this many.
constexpr size_t kParallelScanBytes = size_t(1) << 20;
constexpr size_t kMaxScanThreads = 8;

// Scans [begin, end) (after any byte order mark; offsets count from
// `begin`) and rewrites it in place as above. `original` is the caller's
// own copy of the same text when it has one (then no copy is made), or
// null. Texts of 4 GiB and more are not scanned (kSyntaxError, with the
// text unchanged): offsets are 32 bits. Containers of `chunkBytes` and
// more are large (the tests take small chunks to have many, and scan small
// texts on several threads with a small `parallelFrom`; 0 never does).
JsonScan scanJsonText(char* begin, char* end, const char* original, uint32_t chunkBytes = kChunkBytes,
                      size_t parallelFrom = kParallelScanBytes);

// The largest text scanJsonText takes.
constexpr size_t kMaxScanBytes = size_t(UINT32_MAX) - 1;

// The string a string token of jsoncpp's holds, decoded as jsoncpp decodes
// it; [begin, end) is the token, quotes included, of text jsoncpp accepted.
std::string decodeJsonString(const char* begin, const char* end);

// The value of a number token as jsoncpp reads it: an integer when it
// fits in 64 bits (`isInteger`; `negative` for one below zero), else a
// real number. False when jsoncpp refuses the token.
struct JsonNumber {
    bool isInteger = false;
    bool negative = false;
    uint64_t magnitude = 0;  // of an integer
    double real = 0.0;
};
bool decodeJsonNumber(const char* begin, const char* end, JsonNumber* out);

// Where jsoncpp's number token that starts at `begin` ends.
const char* jsonNumberEnd(const char* begin, const char* end);

}  // namespace scenefile
