// Writes the documents the writer produces in the tests into one folder,
// for the check against the format's JSON Schema (validate_scene_schema.py):
// the ten scenes' worlds as they start and after two seconds, the world with
// every kind of object, the race track and the golden file read and written
// again; each in hex and in decimal mode, through writeToString (the text
// sink) and writeToFile (jsoncpp's styled writer).
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "EveryKindWorld.h"
#include "TestSupport.h"
#include "scenefile/Sarnex.h"
#include "scenes/TestEntries.h"

namespace {

const std::filesystem::path kFolder = SCHEMA_DOCUMENTS_DIR;

// Both of the writer's ways, in the mode of `sarnex`.
void writeBoth(Sarnex& sarnex, b2World* world, const std::string& stem, bool decimal) {
    const std::string base = (kFolder / stem).string() + (decimal ? "_decimal" : "_hex");
    std::string text;
    EXPECT_TRUE(sarnex.writeString(world, &text).ok()) << stem;
    ASSERT_FALSE(text.empty()) << stem;
    std::ofstream(base + "_string.json", std::ios::binary) << text;
    const sarnex::WriteResult written = sarnex.writeFile(world, (base + "_file.json").c_str());
    EXPECT_TRUE(written.ok()) << stem << ": " << sarnex::messageText(written);
}

// A file read and written again, names kept.
void rewrite(const std::string& source, const std::string& stem) {
    for (bool decimal : {false, true}) {
        Sarnex sarnex(decimal);
        const sarnex::ReadResult read = sarnex.readFile(sourcePath(source).c_str());
        ASSERT_NE(read.world, nullptr) << source;
        EXPECT_EQ(read.count(sarnex::Severity::kError), 0u) << source << ": " << sarnex::messageText(read, nullptr);
        writeBoth(sarnex, read.world.get(), stem, decimal);
    }
}

std::string fileStem(const char* sceneName) {
    std::string stem = "scene_";
    for (const char* c = sceneName; *c; ++c) {
        stem += std::isalnum(static_cast<unsigned char>(*c))
                    ? char(std::tolower(static_cast<unsigned char>(*c)))
                    : '_';
    }
    return stem;
}

}  // namespace

class SchemaDocuments : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::filesystem::remove_all(kFolder);
        std::filesystem::create_directories(kFolder);
    }
};

TEST_F(SchemaDocuments, Scenes) {
    ScratchFolder folder(ScratchFolder::kWithTrack);
    int rows = 0;
    for (; g_testEntries[rows].factory; ++rows) {
        SceneRunner runner;
        runner.Set(g_testEntries[rows].factory());
        const std::string stem = fileStem(g_testEntries[rows].name);
        for (bool decimal : {false, true}) {
            Sarnex sarnex(decimal);
            writeBoth(sarnex, runner.Scene()->m_world, stem + "_start", decimal);
        }
        runner.Frames(120);
        for (bool decimal : {false, true}) {
            Sarnex sarnex(decimal);
            writeBoth(sarnex, runner.Scene()->m_world, stem + "_running", decimal);
        }
    }
    EXPECT_EQ(rows, 10);
}

TEST_F(SchemaDocuments, EveryKindWorld) {
    for (bool decimal : {false, true}) {
        Sarnex sarnex(decimal);
        std::unique_ptr<b2World> world(buildEveryKindWorld(sarnex));
        writeBoth(sarnex, world.get(), "every_kind", decimal);
    }
}

TEST_F(SchemaDocuments, FilesReadAndWrittenAgain) {
    rewrite("data/racetrack.json", "racetrack");
    rewrite("tests/data/scenefile/every_kind_hex.json", "golden_every_kind");
}
