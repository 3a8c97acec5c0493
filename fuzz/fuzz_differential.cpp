// libFuzzer target that reads every input twice, with the fast parser and
// with jsoncpp's tree alone (tests/ReadBothWays.h), and fails where the two
// reads differ in anything: whether a world came and why not, any problem
// (code, path, line, column, offset, message), the float style, the
// elements that built nothing, the world as the writer writes it. The fast
// read runs twice, taking the text in the usual chunks and in chunks of a
// few bytes, so that every array and object is read a chunk at a time, the
// second time with the scan cut into stretches on several threads wherever
// the text has a place to cut. It must also never leave the text to
// jsoncpp, which it does only where its scan and the fast parser disagree.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tests/ReadBothWays.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const uint32_t chunkBytes : {scenefile::kChunkBytes, uint32_t(16)}) {
        const std::string difference = compareReads(text, chunkBytes);
        if (!difference.empty()) {
            std::cerr << "The two reads differ (chunks of " << chunkBytes << " bytes):\n"
                      << difference << "on:\n"
                      << text << std::endl;
            std::abort();
        }
    }
    return 0;
}
