// A scene file description in memory (a Json::Value as the writer makes
// it): the value at a place in it, read and set, and its numbers as the
// inspector shows them. What the editor and its inspector share.
#pragma once

#include <json/json.h>

#include <string>
#include <vector>

namespace description {

// The value under `keys` (object keys, and array places written as their
// number), or null when it is absent. A vector written as 0 has the
// components 0.
const Json::Value* valueAt(const Json::Value& root, const std::vector<std::string>& keys);
// Sets the value under `keys`, making the objects on the way; a null value
// takes the key out.
void setAt(Json::Value& root, const std::vector<std::string>& keys, const Json::Value& value);
// A copy of the value, or null for none.
Json::Value copyOrNull(const Json::Value* v);
// The value of a key, or null.
Json::Value keyOf(const Json::Value& object, const char* key);
// The float a value holds as the reader decodes it (a number or a hex
// string); `fallback` when there is none; NaN for one that is no float.
float numberOf(const Json::Value* v, float fallback);
// The shortest text that reads back as the same float, without an
// exponent where the number is neither very large nor very small.
std::string floatText(float f);
// The name an object of the description gives; empty for none.
std::string nameIn(const Json::Value& object);

}  // namespace description
