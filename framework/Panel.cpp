#include "framework/Panel.h"

#include <imgui.h>

#include "framework/Shell.h"

namespace {

bool checkBox(const char* label, int32* value) {
    bool on = *value != 0;
    const bool changed = ImGui::Checkbox(label, &on);
    if (changed) {
        *value = on ? 1 : 0;
    }
    return changed;
}

void intSpinner(const char* label, int32* value, int low, int high) {
    int v = *value;
    ImGui::InputInt(label, &v);
    *value = v < low ? low : (v > high ? high : v);
}

void floatSpinner(const char* label, float* value, float low, float high) {
    float v = *value;
    ImGui::InputFloat(label, &v, 1.0f, 10.0f, "%.0f");
    *value = v < low ? low : (v > high ? high : v);
}

bool testName(void*, int index, const char** text) {
    *text = g_testEntries[index].name;
    return true;
}

}  // namespace

void BuildPanel(int windowWidth, int windowHeight) {
    ShellState& s = shellState();
    Settings& settings = s.settings;

    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(windowWidth - kPanelWidth), 0.0f));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(kPanelWidth), static_cast<float>(windowHeight)));
    ImGui::Begin("Panel", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PushItemWidth(110.0f);

    ImGui::TextUnformatted("Tests");
    ImGui::PushItemWidth(-1.0f);
    ImGui::Combo("##Tests", &s.testSelection, testName, nullptr, s.testCount, s.testCount);
    ImGui::PopItemWidth();
    ImGui::Separator();

    intSpinner("Vel Iters", &settings.velIters, kVelItersMin, kVelItersMax);
    intSpinner("Pos Iters", &settings.posIters, kPosItersMin, kPosItersMax);
    floatSpinner("Hertz", &s.settingsHz, kHertzMin, kHertzMax);

    checkBox("Sleep", &settings.sleep);
    checkBox("Warm Starting", &settings.warmStarting);
    checkBox("Time of Impact", &settings.timeOfImpact);
    checkBox("Sub-Stepping", &settings.subStepping);

    ImGui::Spacing();
    ImGui::BeginChild("Draw", ImVec2(0.0f, 12 * ImGui::GetFrameHeightWithSpacing()), true);
    ImGui::TextUnformatted("Draw");
    checkBox("Shapes", &settings.drawShapes);
    checkBox("Joints", &settings.drawJoints);
    checkBox("AABBs", &settings.drawAABBs);
    checkBox("Contact Points", &settings.drawContactPoints);
    checkBox("Contact Normals", &settings.drawContactNormals);
    checkBox("Contact Impulses", &settings.drawContactImpulses);
    checkBox("Friction Impulses", &settings.drawFrictionImpulses);
    checkBox("Center of Masses", &settings.drawCentersOfMass);
    checkBox("Statistics", &settings.drawStatistics);
    checkBox("Profile", &settings.drawProfile);
    ImGui::EndChild();

    const ImVec2 button(-1.0f, 0.0f);
    if (ImGui::Button("Pause", button)) {
        Pause(0);
    }
    if (ImGui::Button("Single Step", button)) {
        SingleStep(0);
    }
    if (ImGui::Button("Restart", button)) {
        Restart(0);
    }
    if (ImGui::Button("Quit", button)) {
        Exit(0);
    }

    ImGui::PopItemWidth();
    ImGui::End();
}
