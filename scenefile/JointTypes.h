// The joint types of the scene file format, one row each: the type word of
// the document, the library's joint type, how a joint object is read and how
// a joint is written. The reader, the writer and scenetool all go by it; a
// new joint type is a new row.
#pragma once

#include <box2d/box2d.h>

#include <string>

class Sarnex;

namespace scenefile {

class DocumentSink;
struct JointReading;

struct JointType {
    const char* word;
    b2JointType type;
    // For the rows that share a library type: whether the joint is this
    // row's. Null: every joint of the type is.
    bool (*isThis)(const b2Joint* joint);
    // Fills the row's definition from the joint object (JointReading::define);
    // a problem goes into the reading's fields, and the joint is then not
    // created.
    void (*read)(JointReading& reading);
    // After the joint was created from the definition, when not null.
    void (*created)(b2Joint* joint, const JointReading& reading);
    // Writes the keys of the type; the keys every joint has are written by
    // the writer.
    void (*write)(DocumentSink& sink, b2Joint* joint, Sarnex& sarnex);
};

extern const JointType kJointTypes[];
extern const int kJointTypeCount;

// The row of a type word; null for a word that is not one.
const JointType* jointTypeOfWord(const std::string& word);
const JointType* jointTypeOfWord(const char* word, size_t length);
// The row that writes this joint; null for a joint the format cannot hold.
const JointType* jointTypeOf(const b2Joint* joint);

}  // namespace scenefile
