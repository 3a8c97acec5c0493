// What the panel needs of Dear ImGui 1.86 that its public interface does
// not offer. This is the one file that includes imgui_internal.h, whose
// names change from one ImGui version to the next; each function says why
// the public interface does not do.
#pragma once

#include <imgui.h>

// The ID a control with this label gets in the current window. ImGui::GetID
// would also mark the ID alive, and a number field's group (the field with
// its - and + buttons) tells by that mark whether it holds the active
// control: asked for before the field, it would hide the field's edits.
ImGuiID controlId(const char* label);

// Whether this control is the text field being typed into, as of now. The
// public ImGui::IsItemActive tells only of the last item (for a number
// field, its group, whose buttons are active while held), and
// io.WantTextInput trails the field by up to two frames at either end.
bool typingInto(const ImGuiContext& context, ImGuiID field);
// Whether any text field is being typed into, as of now.
bool typingInAny(const ImGuiContext& context);

// Ends the typing into this field at once, its text kept, when it is the
// one typed into (current context). In public only Enter does, and the
// field sees it only in the next frame, after any key that comes first.
void endTypingInto(ImGuiID field);

// Closes every open popup (the scene list) at once (current context).
// ImGui::CloseCurrentPopup works only while the popup is being built.
void closePopups();
