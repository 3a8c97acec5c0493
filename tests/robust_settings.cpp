// Settings files of any content, under the sanitizers: mutations of a good
// file and random bytes are read without a crash, a leak or undefined
// behaviour, and whatever is accepted is within the panel's limits.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "framework/Panel.h"
#include "framework/SettingsFile.h"
#include "scenes/TestEntries.h"

namespace {

// The file's text goes into each failure message, so a value out of range is reported with the
// input that produced it.
void expectWithinLimits(const LastingSettings& s, const std::string& text) {
    EXPECT_GE(s.settings.velIters, kVelIters.low) << text;
    EXPECT_LE(s.settings.velIters, kVelIters.high) << text;
    EXPECT_GE(s.settings.posIters, kPosIters.low) << text;
    EXPECT_LE(s.settings.posIters, kPosIters.high) << text;
    // A NaN rate makes both comparisons false, so it fails here as well.
    EXPECT_TRUE(s.hertz >= kHertz.low && s.hertz <= kHertz.high) << text;
    EXPECT_GE(s.width, 100) << text;
    EXPECT_GE(s.height, 100) << text;
    EXPECT_GE(sceneRow(s.scene, g_testEntries), 0) << text;
    EXPECT_TRUE(s.settings.sleep == 0 || s.settings.sleep == 1) << text;
}

}  // namespace

TEST(RobustSettings, MutatedAndRandomFilesNeverBreakTheReader) {
    LastingSettings good;
    good.scene = "Trajectories";
    const std::string original = settingsToText(good);
    // Mostly characters that JSON itself uses, so that many edits stay close to valid; `\\t` is a
    // backslash and the letter t, not a tab.
    const std::string alphabet = "{}[]\":,.-+eE0123456789 \n\\tfalsenul\x01\xff";
    // The fixed seed makes a failing round come back on the next run.
    std::mt19937 random(17);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text = original;
        const int edits = 1 + static_cast<int>(random() % 8);
        // Erasing can empty the text, and the modulo by its size below would then divide by zero.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = random() % text.size();
            switch (random() % 3) {
                case 0:
                    text[at] = alphabet[random() % alphabet.size()];
                    break;
                case 1:
                    // erase stops at the end of the string, so a count reaching past it is
                    // harmless.
                    text.erase(at, 1 + random() % 4);
                    break;
                default:
                    text.insert(at, 1 + random() % 3, alphabet[random() % alphabet.size()]);
                    break;
            }
        }
        // Rounds 0, 10, 20 and so on, 2000 in all, drop the mutated text for 0 to 199 random
        // bytes, the empty file included.
        if (round % 10 == 0) {
            text.assign(random() % 200, ' ');
            for (char& c : text) {
                c = static_cast<char>(random() % 256);
            }
        }
        LastingSettings read;
        std::string why;
        if (settingsFromText(text, g_testEntries, &read, &why)) {
            ++accepted;
            expectWithinLimits(read, text);
        } else {
            EXPECT_FALSE(why.empty()) << text;
        }
    }
    // The limits are checked only on accepted files, so a reader that refused everything would
    // otherwise pass.
    EXPECT_GT(accepted, 0) << "some mutations keep a good file";
}
