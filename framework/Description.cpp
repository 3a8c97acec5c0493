#include "framework/Description.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "scenefile/ReaderFields.h"

namespace description {

namespace {

bool isIndex(const std::string& key) {
    return !key.empty() && key.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

// The value under `keys`, or null when it is absent. A vector written as 0
// has components 0.
const Json::Value* valueAt(const Json::Value& root, const std::vector<std::string>& keys) {
    static const Json::Value zero(0);
    const Json::Value* node = &root;
    for (const std::string& key : keys) {
        if (node->isArray() && isIndex(key)) {
            const Json::ArrayIndex i = Json::ArrayIndex(std::strtoul(key.c_str(), nullptr, 10));
            if (i >= node->size()) {
                return nullptr;
            }
            node = &(*node)[i];
        } else if (node->isObject()) {
            node = node->find(key.data(), key.data() + key.size());
            if (!node) {
                return nullptr;
            }
        } else if (node->isIntegral() && node->asDouble() == 0.0 && (key == "x" || key == "y")) {
            return &zero;
        } else {
            return nullptr;
        }
    }
    return node;
}

// Sets the value under `keys`, making the objects on the way; a null value
// takes the key out.
void setAt(Json::Value& root, const std::vector<std::string>& keys, const Json::Value& value) {
    Json::Value* node = &root;
    for (size_t k = 0; k < keys.size(); ++k) {
        const std::string& key = keys[k];
        const bool last = k + 1 == keys.size();
        if (node->isArray() && isIndex(key)) {
            Json::Value& element = (*node)[Json::ArrayIndex(std::strtoul(key.c_str(), nullptr, 10))];
            if (last) {
                element = value;
                return;
            }
            node = &element;
            continue;
        }
        if (!node->isObject()) {
            // A vector written as 0 becomes one with both components.
            const bool zeroVector = node->isIntegral() && (key == "x" || key == "y");
            *node = Json::Value(Json::objectValue);
            if (zeroVector) {
                (*node)["x"] = 0;
                (*node)["y"] = 0;
            }
        }
        if (last) {
            if (value.isNull()) {
                node->removeMember(key);
            } else {
                (*node)[key] = value;
            }
            return;
        }
        node = &(*node)[key];
    }
}

Json::Value copyOrNull(const Json::Value* v) {
    return v ? *v : Json::Value();
}

// A float as the description holds it; NaN when it holds none.
float numberOf(const Json::Value* v, float fallback) {
    float f = fallback;
    if (v && !v->isNull() && !scenefile::numberValue(*v, &f)) {
        return NAN;
    }
    return f;
}

// The shortest text that reads back as the same float, without an
// exponent where the number is neither very large nor very small.
std::string floatText(float f) {
    if (std::isnan(f)) {
        return "nan";
    }
    if (std::isinf(f)) {
        return f > 0.0f ? "inf" : "-inf";
    }
    const float size = std::fabs(f);
    const bool plain = size == 0.0f || (size >= 1e-4f && size < 1e9f);
    char text[32];
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, double(f));
        if (std::strtof(text, nullptr) == f && (!plain || !std::strchr(text, 'e'))) {
            break;
        }
    }
    return text;
}

std::string nameIn(const Json::Value& object) {
    const Json::Value* v = valueAt(object, {"name"});
    return v && v->isString() ? v->asString() : std::string();
}

Json::Value keyOf(const Json::Value& object, const char* key) {
    return copyOrNull(valueAt(object, {key}));
}

}  // namespace description
