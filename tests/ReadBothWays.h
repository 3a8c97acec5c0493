// Reads a document twice, with the fast parser (where it takes the text) and
// with jsoncpp's tree alone, and tells where the two reads differ: whether
// a world came and why not, every problem (severity, code, path, line,
// column, offset, message), the float style, which elements built nothing,
// and the world itself as the writer writes it (every value bit for bit, in
// Box2D's list order, with the names). Shared by the tests and the
// differential fuzzer.
#pragma once

#include <sstream>
#include <string>

#include "scenefile/JsonScan.h"
#include "scenefile/Sarnex.h"

class BothWaysReader : public Sarnex {
public:
    explicit BothWaysReader(uint32_t chunkBytes = scenefile::kChunkBytes) : Sarnex(false) { m_chunkBytes = chunkBytes; }
    sarnex::ReadResult read(const std::string& text, Parser parser) {
        sarnex::ReadResult r = readDocumentWith(text, parser);
        m_byTree = m_readByTree;
        return r;
    }
    bool byTree() const { return m_byTree; }
    using Sarnex::Parser;

private:
    bool m_byTree = false;
};

// Empty when the two reads agree in everything; else what differs. The fast
// parser takes `chunkBytes` of text at once (fewer than usual make every
// array and object a large one, read a chunk at a time, and have the text
// scanned on several threads wherever it can be cut). With `fastAlone`, the
// fast read must not have left the text to jsoncpp (it does so only where
// its scan and the fast parser disagree).
inline std::string compareReads(const std::string& text, uint32_t chunkBytes = scenefile::kChunkBytes,
                                bool fastAlone = true) {
    BothWaysReader fast(chunkBytes);
    BothWaysReader tree;
    const sarnex::ReadResult a = fast.read(text, BothWaysReader::Parser::kFast);
    const sarnex::ReadResult b = tree.read(text, BothWaysReader::Parser::kJsonTree);
    std::ostringstream out;
    if (fastAlone && fast.byTree()) {
        out << "the fast read left the text to jsoncpp\n";
    }
    if (a.failure != b.failure) {
        out << "failure " << int(a.failure) << " instead of " << int(b.failure) << "\n";
    }
    if (a.floats != b.floats) {
        out << "float style " << int(a.floats) << " instead of " << int(b.floats) << "\n";
    }
    const size_t n = std::max(a.problems.size(), b.problems.size());
    for (size_t i = 0; i < n; ++i) {
        const std::string pa = i < a.problems.size() ? sarnex::formatProblem("", a.problems[i]) +
                                                           " @" + std::to_string(a.problems[i].offset)
                                                     : "(none)";
        const std::string pb = i < b.problems.size() ? sarnex::formatProblem("", b.problems[i]) +
                                                           " @" + std::to_string(b.problems[i].offset)
                                                     : "(none)";
        if (pa != pb) {
            out << "problem " << i << ": " << pa << "\n   instead of " << pb << "\n";
        }
    }
    auto nulls = [](const auto& list) {
        std::string s;
        for (const auto* p : list) {
            s += p ? '1' : '0';
        }
        return s;
    };
    if (nulls(a.bodies) != nulls(b.bodies)) {
        out << "bodies " << nulls(a.bodies) << " instead of " << nulls(b.bodies) << "\n";
    }
    if (nulls(a.joints) != nulls(b.joints)) {
        out << "joints " << nulls(a.joints) << " instead of " << nulls(b.joints) << "\n";
    }
    if (bool(a.world) != bool(b.world)) {
        out << (a.world ? "a world" : "no world") << " instead of " << (b.world ? "a world" : "none") << "\n";
    } else if (a.world) {
        const std::string wa = fast.writeToString(a.world.get());
        const std::string wb = tree.writeToString(b.world.get());
        if (wa != wb) {
            out << "the worlds differ:\n" << wa << "\n   instead of\n" << wb << "\n";
        }
    }
    return out.str();
}
