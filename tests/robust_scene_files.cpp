// Every scene file of the fuzzer's corpus, and a few cut short, opened as
// the running world under the sanitizers: a few frames with the shell's
// tools, a save, the saved file opened again. Nothing may abort, leak or
// read out of bounds, and whatever opens saves and opens again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "scenes/kovrel_SceneFile.h"
#include "tests/ShellFixture.h"
#include "tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;

class RobustSceneFiles : public ::testing::Test {
protected:
    RobustSceneFiles() {
        std::string pattern = (fs::temp_directory_path() / "robust-scene-files-XXXXXX").string();
        if (::mkdtemp(&pattern[0])) {
            dir = pattern;
        }
        DebugDraw::SetDefaultOutput(&recorder);
        shell.reset(new Shell(host, g_testEntries, &g_sceneFiles));
        shell->Resize(1152, 720);
    }
    ~RobustSceneFiles() override {
        shell.reset();
        DebugDraw::SetDefaultOutput(nullptr);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // Opens the file, pokes it with the shell's tools for a few frames and
    // saves it; true when the file gave a world.
    bool OpenRunAndSave(const std::string& path, const std::string& saveTo) {
        shell->OpenFile(path.c_str());
        const kovrel_SceneFile* scene = dynamic_cast<kovrel_SceneFile*>(shell->scene());
        EXPECT_NE(scene, nullptr) << path;
        shell->settings().drawStatistics = 1;
        shell->settings().drawContactPoints = 1;
        for (int i = 0; i < 20; ++i) {
            if (i == 3) {
                shell->Keyboard(' ');
                shell->Mouse(MouseButton::Left, true, 460, 360);
            }
            shell->MouseMotion(460 + 10 * i, 360 - 5 * i);
            recorder.Clear();
            shell->SimulationLoop();
        }
        shell->Mouse(MouseButton::Left, false, 660, 260);
        // A new file each time: nothing there to ask about.
        fs::remove(saveTo);
        std::snprintf(shell->PathField(), Shell::kPathFieldSize, "%s", saveTo.c_str());
        shell->Keyboard('s', kCtrlKey);
        const std::string status = shell->Status().empty() ? "" : shell->Status()[0];
        EXPECT_EQ(status.rfind("Saved ", 0), 0u) << path << ": " << status;
        return scene && scene->Read();
    }

    fs::path dir;
    HeadlessHost host;
    DrawRecorder recorder;
    std::unique_ptr<Shell> shell;
};

TEST_F(RobustSceneFiles, CorpusFilesOpenRunSaveAndOpenAgain) {
    int files = 0, worlds = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(sourcePath("fuzz/corpus"))) {
        const std::string text = readFile(e.path());
        // The whole file, and the file cut off in the middle.
        const std::string whole = (dir / "whole.json").string(), half = (dir / "half.json").string();
        std::ofstream(whole) << text;
        std::ofstream(half) << text.substr(0, text.size() / 2);
        for (const std::string& path : {whole, half}) {
            ++files;
            const std::string saved = (dir / "saved.json").string();
            if (!OpenRunAndSave(path, saved)) {
                continue;
            }
            ++worlds;
            // What was saved opens again without an error. (A body whose
            // mass data the first file lost may be saved without it, and
            // its warning says so.)
            shell->OpenFile(saved.c_str());
            const kovrel_SceneFile* again = dynamic_cast<kovrel_SceneFile*>(shell->scene());
            ASSERT_NE(again, nullptr);
            EXPECT_TRUE(again->Read()) << e.path();
            for (const std::string& line : again->Problems()) {
                EXPECT_EQ(line.find(": error: "), std::string::npos) << e.path() << ": " << line;
            }
            shell->SimulationLoop();
        }
    }
    EXPECT_GT(files, 30);
    EXPECT_GT(worlds, 10);
}

}  // namespace
