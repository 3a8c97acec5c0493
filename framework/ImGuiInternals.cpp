/*
 * Reads and changes Dear ImGui's internal state for the current window, its text field and its
 * popups.
 */
#include "framework/ImGuiInternals.h"

#include <imgui_internal.h>

ImGuiID controlId(const char* label) {
    return ImGui::GetCurrentWindow()->GetIDNoKeepAlive(label);
}

bool typingInto(const ImGuiContext& context, ImGuiID field) {
    // ActiveId is 0 while nothing is active, so zero must not match.
    return field != 0 && context.ActiveId == field && context.InputTextState.ID == field;
}

bool typingInAny(const ImGuiContext& context) {
    return typingInto(context, context.ActiveId);
}

void endTypingInto(ImGuiID field) {
    if (typingInto(*ImGui::GetCurrentContext(), field)) {
        ImGui::ClearActiveID();
    }
}

void closePopups() {
    ImGui::ClosePopupToLevel(0, true);
}
