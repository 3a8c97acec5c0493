// Values the writer adjusts so that what it writes reads back without new
// problems: the reader checks the document's values as Box2D would, and a
// few values that Box2D holds pass its checks only in the form Box2D keeps
// them in, not in the form a document gives.
#pragma once

#include <box2d/box2d.h>

// The body's mass data as the document gives it. Box2D reports the inertia
// about the body origin, m_I + m |c|^2; a body that does not rotate (m_I
// 0, or lost in that sum's rounding) is written without inertia, which is
// what the reader turns into that body again.
b2MassData massDataToWrite(const b2Body* body);
