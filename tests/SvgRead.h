// Reads back the SVG pictures that the drawing seam writes: a strict little
// XML reader (it refuses what a browser would refuse: unquoted or repeated
// attributes, unbalanced tags, a bare '&' or '<' in text) and the values
// the pictures hold (colours, point lists, path numbers).
#pragma once

#include <box2d/box2d.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace svgread {

// One start tag with its attributes and text. Text of child elements stays with the children and
// isn't repeated here.
struct Element {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;  // the characters directly inside, entities decoded
    int depth = 0;     // 0 for the root element

    bool has(const std::string& key) const { return attributes.count(key) > 0; }
    // A missing attribute and an empty one both give an empty string; has() tells them apart.
    std::string get(const std::string& key) const {
        auto it = attributes.find(key);
        return it == attributes.end() ? std::string() : it->second;
    }
    // Takes the leading number and ignores the rest, so "12px" gives 12; a missing attribute gives
    // 0.
    double number(const std::string& key) const { return std::strtod(get(key).c_str(), nullptr); }
};

// Check `ok` before using the elements: after a failure those read up to that point are still in
// the list.
struct Document {
    bool ok = false;
    std::string error;
    std::vector<Element> elements;  // in document order

    // The elements with this class attribute.
    std::vector<const Element*> ofClass(const std::string& cls) const {
        // The pointers lead into `elements`, so they hold only while this document lives and its
        // list is unchanged. The whole attribute is compared: "a b" isn't found by "a".
        std::vector<const Element*> found;
        for (const Element& e : elements) {
            if (e.get("class") == cls) {
                found.push_back(&e);
            }
        }
        return found;
    }
};

// Decodes the five named entities and refuses any other '&', numeric references such as "&#10;"
// included. Decoded characters aren't looked at again, so "&amp;lt;" gives "&lt;". On failure
// `out` holds what was decoded so far.
inline bool decodeText(const std::string& raw, std::string* out, std::string* error) {
    static const std::pair<const char*, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    out->clear();
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '<') {
            *error = "'<' in text";
            return false;
        }
        if (raw[i] != '&') {
            *out += raw[i];
            continue;
        }
        bool known = false;
        for (const auto& e : kEntities) {
            if (raw.compare(i, std::string(e.first).size(), e.first) == 0) {
                *out += e.second;
                // Stops on the entity's last character, as the loop's ++i steps past it: in
                // "a&lt;b" i goes from 1 to 4, then to 5, the 'b'.
                i += std::string(e.first).size() - 1;
                known = true;
                break;
            }
        }
        if (!known) {
            *error = "bare '&' in text";
            return false;
        }
    }
    return true;
}

// Reads the text in one pass: each round takes the characters up to the next '<', then one end tag
// or start tag. The first fault ends the reading.
inline Document parse(const std::string& text) {
    Document doc;
    size_t i = 0;
    // `i` is captured by reference, so the message gives the offset the reading had reached when
    // it failed.
    auto fail = [&](const std::string& why) {
        doc.ok = false;
        doc.error = why + " at " + std::to_string(i);
        return doc;
    };
    if (text.compare(0, 5, "<?xml") == 0) {
        i = text.find("?>");
        if (i == std::string::npos) {
            return fail("unended declaration");
        }
        i += 2;
    }
    // The stack of elements not yet closed, innermost last. Indices are kept because push_back may
    // move the elements and leave pointers dangling.
    std::vector<size_t> open;  // indices into elements
    bool sawRoot = false;
    while (i < text.size()) {
        const size_t lt = text.find('<', i);
        const std::string between = text.substr(i, (lt == std::string::npos ? text.size() : lt) - i);
        std::string decoded;
        if (!decodeText(between, &decoded, &doc.error)) {
            return fail(doc.error);
        }
        // Outside the root only white space may stand, before it as well as after it.
        if (open.empty() && decoded.find_first_not_of(" \t\r\n") != std::string::npos) {
            return fail("text outside the root");
        }
        if (!open.empty()) {
            doc.elements[open.back()].text += decoded;
        }
        if (lt == std::string::npos) {
            break;
        }
        i = lt + 1;
        if (i < text.size() && text[i] == '/') {
            const size_t gt = text.find('>', i);
            // The name must match the innermost open element exactly, so "</g >" doesn't close
            // "g".
            if (gt == std::string::npos || open.empty() ||
                text.substr(i + 1, gt - i - 1) != doc.elements[open.back()].name) {
                return fail("unbalanced end tag");
            }
            open.pop_back();
            i = gt + 1;
            continue;
        }
        if (open.empty() && sawRoot) {
            return fail("second root element");
        }
        Element e;
        // Counted before the element itself is pushed, so the root gets 0.
        e.depth = int(open.size());
        while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == ':')) {
            e.name += text[i++];
        }
        // Comments, CDATA and a doctype end here too, since '!' can't start a name.
        if (e.name.empty()) {
            return fail("tag without a name");
        }
        for (;;) {
            // Remembers where the white space began; if none was skipped and the tag doesn't end
            // here, the next attribute touches what came before, as in a="1"b="2".
            const size_t start = i;
            while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
                ++i;
            }
            if (i >= text.size()) {
                return fail("unended tag");
            }
            if (text[i] == '>' || text.compare(i, 2, "/>") == 0) {
                break;
            }
            if (i == start) {
                return fail("attributes without space between them");
            }
            std::string key;
            while (i < text.size() &&
                   (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '-' || text[i] == ':')) {
                key += text[i++];
            }
            // The '=' and the double quote must follow the key directly; single quotes and spaces
            // around '=' are refused.
            if (key.empty() || text.compare(i, 2, "=\"") != 0) {
                return fail("attribute without a quoted value");
            }
            i += 2;
            // Only the closing quote ends a value, so a '>' inside it doesn't end the tag.
            const size_t quote = text.find('"', i);
            if (quote == std::string::npos) {
                return fail("unended attribute value");
            }
            std::string value;
            if (!decodeText(text.substr(i, quote - i), &value, &doc.error)) {
                return fail(doc.error);
            }
            // emplace leaves an existing key alone and reports false, which shows the repetition.
            if (!e.attributes.emplace(key, value).second) {
                return fail("repeated attribute " + key);
            }
            i = quote + 1;
        }
        // The attribute loop stopped at either ">" or "/>". A self-closed element is stored but
        // never opened, so it gets no text and needs no end tag.
        const bool empty = text[i] == '/';
        i += empty ? 2 : 1;
        doc.elements.push_back(e);
        sawRoot = true;
        if (!empty) {
            open.push_back(doc.elements.size() - 1);
        }
    }
    // Empty text, or a declaration alone, fails here for want of a root.
    if (!open.empty() || !sawRoot) {
        return fail("unended document");
    }
    doc.ok = true;
    return doc;
}

// "#rrggbb" as a colour, or (-1, -1, -1) when it is not one.
inline b2Color color(const std::string& text) {
    if (text.size() != 7 || text[0] != '#') {
        return b2Color(-1.0f, -1.0f, -1.0f);
    }
    // Two hex digits from `at` on, scaled to 0 to 1: "#ff8000" gives 1, 128/255 (about 0.5) and 0.
    auto channel = [&](int at) {
        return float(std::strtol(text.substr(at, 2).c_str(), nullptr, 16)) / 255.0f;
    };
    return b2Color(channel(1), channel(3), channel(5));
}

// All the numbers in an attribute, in order ("1,2 3,4" or a path's data).
inline std::vector<double> numbers(const std::string& text) {
    std::vector<double> values;
    const char* p = text.c_str();
    while (*p) {
        // Commas, spaces and path letters only separate numbers, so "M1,2L-3.5,4" gives 1, 2,
        // -3.5, 4.
        if (std::isdigit(static_cast<unsigned char>(*p)) || *p == '-' || *p == '.') {
            char* end = nullptr;
            values.push_back(std::strtod(p, &end));
            p = end;
        } else {
            ++p;
        }
    }
    return values;
}

}  // namespace svgread
