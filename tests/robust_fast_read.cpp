// The fast parser's read against jsoncpp's (tests/ReadBothWays.h): what
// jsoncpp accepts though JSON does not, what it refuses, large documents
// read a chunk at a time, and the files the whole-tree reader took whole
// into memory. Every document is read with the usual chunks and with chunks
// of a few bytes, which make every array and object a large one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenefile/DocumentText.h"
#include "tests/EveryKindWorld.h"
#include "tests/ReadBothWays.h"

namespace {

// Reads `text` both ways at two chunk sizes (with chunks of a few bytes the
// scan is cut into stretches on several threads wherever it can be); empty
// when all agree.
std::string differences(const std::string& text) {
    std::string out;
    for (const uint32_t chunk : {scenefile::kChunkBytes, uint32_t(16)}) {
        const std::string d = compareReads(text, chunk);
        if (!d.empty()) {
            out += "chunks of " + std::to_string(chunk) + " bytes:\n" + d;
        }
    }
    return out;
}

std::string everyKindText(int copies, bool decimal) {
    Sarnex names(decimal);
    std::unique_ptr<b2World> world(buildEveryKindWorld(names, copies));
    return names.writeToString(world.get());
}

// Accepted by jsoncpp, though JSON has no such text: each must read exactly
// as jsoncpp reads it, and by the fast parser (the reads compare that too).
TEST(FastRead, TextJsoncppTakesReadsAsJsoncppReadsIt) {
    const char* const documents[] = {
        // Comments wherever jsoncpp takes them; a lone CR ends a // comment.
        "// head\n{ /* a */ \"body\" /* is not taken before the colon */ : [] }",
        "{\"body\": [ // line\r {\"type\": 2, \"awake\": true} ]}",
        "{\"body\": [{\"type\": 2 /*dynamic*/, \"angle\": \"3F800000\" // c\n}]}",
        "[] /*/",
        // Numbers JSON has no form for, and where the types differ.
        "{\"body\": [{\"type\": 2.0, \"angle\": 1., \"angularVelocity\": -.5, \"linearDamping\": 007}]}",
        "{\"body\": [{\"type\": -, \"position\": {\"x\": 1.e2, \"y\": -00.25}, \"gravityScale\": 01.5E1}]}",
        "{\"gravity\": {\"x\": -0, \"y\": -0.0}, \"body\": [{\"position\": {\"x\": -0e0, \"y\": 1e-400}}]}",
        "{\"body\": [{\"type\": 18446744073709551616, \"angle\": 123456789012345678901234567890}]}",
        "{\"body\": [{\"type\": 3000000000, \"angle\": -9223372036854775809, \"position\": "
        "9223372036854775807}]}",
        "{\"body\": [{\"awake\": 2, \"bullet\": 0.0, \"fixedRotation\": -1e-300, \"active\": 1e300}]}",
        // Text after the document, which jsoncpp never reads.
        "{} trailing text, \"unterminated",
        "{}\n/* a comment */ // and another\n",
        "5-3",
        // Duplicate keys: the last counts, wherever it is.
        "{\"body\": [{\"type\": 1}], \"gravity\": 0, \"body\": [{\"type\": 2, \"awake\": true, \"type\": "
        "0}]}",
        "{\"body\": [{\"position\": {\"x\": 1, \"y\": 2, \"x\": \"40400000\"}}], \"body\": null}",
        // and their warnings, with the element's path and the places of
        // those lost: in fixtures, joints, ignored data, after a separator
        // jsoncpp took from a comment's next token.
        "{\"body\": [{\"fixture\": [{\"density\": 1}, {\"density\": 2,\n \"density\": 3, \"density\": "
        "4}]}],\n"
        " \"joint\": [{\"type\": \"weld\", \"type\": \"rope\"}], \"custom\": {\"a\": {\"b\": 1, \"b\": 2}}}",
        "{\"body\": [{\"type\": 1 /*c*/ \"x\" \"type\": 2, \"awake\": true, \"type\": 0}]}",
        // Strings: escapes, UTF-8 and bytes that are no UTF-8, control
        // characters, surrogates alone or in odd pairs.
        "{\"body\": [{\"name\": \"b\\u00e9\\u0000x\\/\\\"\", \"type\": 0}]}",
        "{\"body\": [{\"name\": \"\xff\xfe bytes\", \"type\": \"\xc3\"}]}",
        "{\"body\": [{\"name\": \"tab\there\nnewline\", \"angle\": \"3F80\x01"
        "000\"}]}",
        "{\"body\": [{\"name\": \"\\uDC00\\uD800\\uE000\\uD83D\\uDE00\"}], \"j\\u006fint\": []}",
        "{\"bo\\u0064y\": [{\"type\": 2, \"awake\": true}]}",
        // A trailing separator after a member of empty name; whatever token
        // follows a comment taken as a separator.
        "{\"body\": [{\"\": 1,}]}",
        "{\"body\": [{\"type\": 1 /*c*/ x \"angle\": \"3F800000\"}]}",
        "{\"body\": [{\"type\": 1 /*c*/ [ \"awake\": true /*d*/ 17 \"bullet\": true}]}",
        // Roots that are no object, an empty array with spaces, deep nesting.
        "[1, 2, 3]",
        "\"a string\"",
        "{\"body\": [    ]}",
        // The byte order mark.
        "\xEF\xBB\xBF{\"body\": [{\"type\": 2, \"awake\": true}]}",
    };
    for (const char* d : documents) {
        EXPECT_EQ(differences(d), "") << d;
    }
    // A NUL in a string and after the document, and nesting down to
    // jsoncpp's limit and past.
    EXPECT_EQ(differences(std::string("{\"body\": [{\"name\": \"a\0b\"}]}", 26)), "");
    EXPECT_EQ(differences(std::string("{}\0after a NUL", 14)), "");
    for (int depth : {999, 1000, 1001}) {
        EXPECT_EQ(differences("{\"custom\": " + std::string(size_t(depth - 1), '[') +
                              std::string(size_t(depth - 1), ']') + "}"),
                  "")
            << depth;
    }
    // Too deep where a comment and a line break come before the bracket
    // past the limit.
    EXPECT_EQ(differences("{\"custom\":\n" + std::string(999, '[') + " /* c */\n [] " +
                          std::string(999, ']') + "}"),
              "");
}

// Member names the fast document tells apart by their length, their first
// sixteen bytes and one bit of 64 for each object: names alike in all but
// the last bytes, in objects of a few members and of more (which have a
// table), written with escapes, twice, and a short object at the very end
// of the text, past which no eight bytes can be read.
TEST(FastRead, MemberNamesAlikeAreToldApart) {
    const char* const documents[] = {
        "{\"body\": [{\"type\": 2, \"massData-mass\": 2, \"massData-masS\": 3, \"massData-I\": 1, "
        "\"massData-Ix\": "
        "9}]}",
        "{\"body\": [{\"fixture\": [{\"circle\": {\"radius\": 1}, \"restitutionThreshold\": 2, "
        "\"restitutionThresholD\": 3, \"restitutionThreshol\": 4, \"filter-categoryBitS\": 5, "
        "\"filter-categoryBits\": 6}]}]}",
        "{\"body\": [{\"type\": 2, \"awake\": true, \"m\\u0061ssData-mass\": 2, \"massData-\\u0049\": 1, "
        "\"angularVelocit\\u0079\": 3}]}",
        "{\"body\": [{\"type\": 2, \"awake\": true, \"angle\": 1, \"angle\": \"40000000\", \"angl\": 5, "
        "\"anglf\": 6}]}",
        "{\"body\": [{\"position\": {\"x\": 1, \"X\": 2, \"y\": 3}, \"linearVelocity\": {\"xx\": 1, \"y\": "
        "2}}]}",
        "{\"gravity\":{\"y\":1}}",
        "{\"a\":1}",
    };
    for (const char* d : documents) {
        EXPECT_EQ(differences(d), "") << d;
    }
}

// Refused by jsoncpp: the fast path leaves it jsoncpp's messages, lines and
// columns, found in a text of what came before the error blanked.
TEST(FastRead, SyntaxErrorsAreJsoncppsOwn) {
    const char* const documents[] = {
        "",
        "  \n ",
        "{\"body\": [{\"type\": 2} {\"type\": 1}]}",
        "{\"body\": [1, 2,]}",
        "{\"body\": [ /**/ ]}",
        "{\"a\": 1,}",
        "{\"a\" 1}",
        "{\"a\": 1 /*c*/ }x",
        "{\"a\": 1, \"b\": [1, 2, {\"c\": \"\\x\"}]}",
        "{\"a\": \"\\u12\"}",
        "{\"a\": \"\\uD800\"}",
        "{\"a\": \"\\uD800\\u12\"}",
        "{\"a\": [1e400]}",
        "{\"a\": [1e, 2]}",
        "{\"a\": [+1]}",
        "{\"a\": [.5]}",
        "{\"a\": \"unterminated",
        "{\"a\": 1 /* unterminated",
        "{\"a\": [tru]}",
        "{\"a\": [nul, 1]}",
        "{\"body\": [{\"type\": 1}, {\"type\": 2}], \"joint\": [{\"type\": \"revolute\"},\n {\"x\": 1 \"y\": "
        "2}]}",
        "{\"x\": [1,\r\n 2,\r 3,\n 4 5]}",
        "{\"\": 1 /**/ x }",
        "/* a */ @",
        "{\"a\": [[[[[[[[[[1]]]]]]]]]}]}",
    };
    for (const char* d : documents) {
        EXPECT_EQ(differences(d), "") << d;
    }
    // An error after a whole world, near the end of a large text.
    std::string text = everyKindText(20, false);
    text.insert(text.rfind('}'), ",");
    EXPECT_EQ(differences(text), "");
    // Too deep: the limit jsoncpp throws at.
    EXPECT_EQ(differences(std::string(1001, '[') + std::string(1001, ']')), "");
}

// Worlds the writer writes, in hex and decimal floats, read a chunk at a
// time (the body and joint arrays, fixtures and vertex lists with small
// chunks), from the end of each array, with the gear joints found ahead.
TEST(FastRead, LargeDocumentsReadAsJsoncppReadsThem) {
    for (const bool decimal : {false, true}) {
        const std::string text = everyKindText(40, decimal);
        EXPECT_EQ(differences(text), "") << (decimal ? "decimal" : "hex");
    }
    // With comments, odd numbers and strings in every chunk, and a null
    // element ending the body array.
    std::string text = everyKindText(12, false);
    for (size_t at = text.find("\"angle\" : 0"); at != std::string::npos;
         at = text.find("\"angle\" : 0", at + 1)) {
        text.replace(at, 11, "\"angle\" : /* */ 0.");
    }
    for (size_t at = text.find("\"name\" : \""); at != std::string::npos;
         at = text.find("\"name\" : \"", at + 1)) {
        text.insert(at + 10, "\xff");
    }
    text.insert(text.find("\"body\" : [") + 10, " null, ");
    EXPECT_EQ(differences(text), "");
}

// The scan cut into stretches on several threads finds what one scan finds:
// the verdict, the text as rewritten, the large containers and their
// chunks, the problems, the original kept, the skeleton of a refused text.
// The places to cut are guesses: inside comments and strings, inside small
// arrays, before rewrites and near the depth limit they must change nothing.
TEST(FastRead, ScanOnSeveralThreadsFindsWhatOneScanFinds) {
    auto describe = [](const std::string& text, size_t parallelFrom, uint32_t chunk) {
        std::string copy = text;
        const scenefile::JsonScan s = scenefile::scanJsonText(&copy[0], &copy[0] + copy.size(), nullptr, chunk,
                                                              parallelFrom);
        std::string out = "verdict " + std::to_string(int(s.verdict)) + " root " + std::to_string(s.rootStart) +
                          "-" + std::to_string(s.rootEnd) + " deep " + std::to_string(s.tooDeepAt) + "\n";
        for (const scenefile::LargeContainer& c : s.large) {
            out += "large " + std::to_string(c.start) + "-" + std::to_string(c.end) + (c.object ? " {} " : " [] ") +
                   std::to_string(c.count) + " null " + std::to_string(c.firstNull) + ":";
            for (const scenefile::TextChunk& k : c.chunks) {
                out += " " + std::to_string(k.begin) + "-" + std::to_string(k.end) + "/" + std::to_string(k.first) +
                       "+" + std::to_string(k.count);
            }
            out += "\n";
        }
        for (const TextProblem& p : s.problems) {
            out += "problem " + std::to_string(int(p.code)) + " @" + std::to_string(p.offset) + " " + p.message + "\n";
        }
        out += "original " + (s.original ? std::string(s.original, copy.size()) : std::string("none")) + "\n";
        out += "text " + copy + "\nskeleton " + s.skeleton + "\n";
        return out;
    };
    std::vector<std::string> texts;
    texts.push_back(everyKindText(12, false));
    // Rewrites in every stretch: odd numbers, strings the fast parser
    // cannot take, a null element.
    std::string odd = everyKindText(12, true);
    for (size_t at = odd.find("\"angle\" : 0"); at != std::string::npos; at = odd.find("\"angle\" : 0", at + 1)) {
        odd.replace(at, 11, "\"angle\" : /* */ 0.");
    }
    odd.insert(odd.find("\"body\" : [") + 10, " null, ");
    texts.push_back(odd);
    // Places to cut inside comments and strings, which look like element
    // starts.
    std::string fake = "{\"body\" : [\n";
    for (int i = 0; i < 200; ++i) {
        fake += "   {\"type\" : 2, \"name\" : \"a,\n   {\" /* ,\n   { */ },\n";
        fake += "   /* x ,\n   [ */ {\"angle\" : 1} , // ,\n   {\"type\" : 0},\n";
    }
    fake += "   {} ]}\n";
    texts.push_back(fake);
    // Elements nested near the depth limit (the root is at depth 1, the
    // array at 2, its elements at 3), one of them a level too deep.
    for (const int extra : {997, 998}) {
        std::string deep = "{\"custom\" : [\n";
        for (int i = 0; i < 40; ++i) {
            deep += std::string(i == 30 ? size_t(extra) : 3, '[') + "0" + std::string(i == 30 ? size_t(extra) : 3, ']') +
                    ",\n   {\"a\" : [1, 2]},\n";
        }
        deep += "   0 ]}\n";
        texts.push_back(deep);
    }
    // Refused late, and refused inside a stretch.
    std::string late = everyKindText(12, false);
    late[late.rfind('}')] = '@';
    texts.push_back(late);
    std::string middle = everyKindText(12, false);
    middle.insert(middle.size() * 2 / 3, "\"");
    texts.push_back(middle);
    for (size_t i = 0; i < texts.size(); ++i) {
        for (const uint32_t chunk : {scenefile::kChunkBytes, uint32_t(16)}) {
            EXPECT_EQ(describe(texts[i], 1, chunk), describe(texts[i], 0, chunk)) << "text " << i << ", chunks " << chunk;
        }
    }
}

// What the whole-tree reader took whole into memory reads without it: data
// of no key the reader knows, and a syntax error in a large text.
TEST(FastRead, IgnoredDataAndLateErrorsNeedNoTree) {
    std::string zeros = "{\"custom\": [0";
    for (int i = 1; i < 200000; ++i) {
        zeros += ",0";
    }
    zeros += "], \"body\": [{\"type\": 2, \"awake\": true}]}";
    BothWaysReader reader;
    const sarnex::ReadResult read = reader.read(zeros, BothWaysReader::Parser::kFast);
    EXPECT_FALSE(reader.byTree());
    ASSERT_TRUE(read.world);
    EXPECT_EQ(read.world->GetBodyCount(), 1);
    EXPECT_EQ(compareReads(zeros), "");

    std::string broken = everyKindText(30, false);
    broken[broken.rfind('}')] = '@';
    const sarnex::ReadResult refused = reader.read(broken, BothWaysReader::Parser::kFast);
    EXPECT_FALSE(reader.byTree());
    EXPECT_EQ(refused.failure, sarnex::ReadFailure::kNotJson);
    EXPECT_EQ(compareReads(broken), "");
}

// Problems far into a long text get their lines and columns as one count
// from the start gives them, where the lines are counted in parts on
// several threads: at the edges of the parts, on a line that spans one, at
// the very end, with LF line ends and with CR LF ones.
TEST(FastRead, ProblemsInALongTextAreWhereTheyAre) {
    for (const char* end : {"\n", "\r\n"}) {
        SCOPED_TRACE(end[0] == '\r' ? "CR LF" : "LF");
        std::string text;
        for (int i = 0; text.size() < (size_t(9) << 20); ++i) {
            text += std::string(size_t(i % 97), ' ') + "x" + end;
            if (i % 5000 == 0) {
                text += std::string(size_t(3) << 20, 'y');  // a line over a whole part
            }
        }
        const std::ptrdiff_t size = std::ptrdiff_t(text.size());
        std::vector<std::ptrdiff_t> many = {0, 1, size - 1, size};
        for (std::ptrdiff_t at = 1; at < size; at = at * 3 + 7) {
            many.push_back(at);
        }
        for (int k = 1; k <= 8; ++k) {  // about where parts meet
            for (std::ptrdiff_t d : {-1, 0, 1}) {
                many.push_back(std::min(size, size * k / 8 + d));
            }
        }
        // Few problems far apart, with whole parts between them.
        for (const std::vector<std::ptrdiff_t>& offsets :
             {many, {size - 1}, {size}, {5, size / 2 + 3, size - 2}}) {
            std::vector<sarnex::Problem> problems;
            for (std::ptrdiff_t at : offsets) {
                problems.emplace_back();
                problems.back().offset = at;
            }
            placeProblems(text.data(), text.data() + text.size(), &problems);
            int line = 1;
            size_t lineStart = 0;
            size_t p = 0;
            for (const sarnex::Problem& problem : problems) {
                for (; p < size_t(problem.offset); ++p) {
                    if (text[p] == '\r' && p + 1 < text.size() && text[p + 1] == '\n') {
                        ++p;
                    }
                    if (text[p] == '\n' || text[p] == '\r') {
                        ++line;
                        lineStart = p + 1;
                    }
                }
                ASSERT_EQ(problem.line, line) << "at " << problem.offset;
                ASSERT_EQ(problem.column, int(size_t(problem.offset) - lineStart) + 1)
                    << "at " << problem.offset;
            }
        }
    }
}

}  // namespace
