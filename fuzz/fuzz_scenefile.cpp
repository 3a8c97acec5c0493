// libFuzzer target for the scene file reader and writer: any bytes are read
// as a document; a world that comes out is written in both writer modes
// (the direct text must equal the styled writer's text of the tree) and
// read again, which must give a world with as many bodies and joints.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "scenefile/Sarnex.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader's messages would drown the fuzzer's own output.
    if (!std::getenv("SCENEFILE_FUZZ_VERBOSE")) {
        std::cout.setstate(std::ios::badbit);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Sarnex reader(false);
    std::unique_ptr<b2World> world(reader.readFromString(text));
    if (!world) {
        return 0;
    }
    for (bool decimal : {false, true}) {
        Sarnex writer(decimal);
        const std::string written = writer.writeToString(world.get());
        // The text written directly is the styled writer's text of the tree.
        if (written != Json::StyledWriter().write(writer.b2j(world.get()))) {
            std::cerr << "writeToString differs from the styled text of b2j:\n" << written << std::endl;
            std::abort();
        }
        Sarnex again(decimal);
        std::unique_ptr<b2World> back(again.readFromString(written));
        if (!back || back->GetBodyCount() != world->GetBodyCount() ||
            back->GetJointCount() != world->GetJointCount()) {
            std::cerr << "A written world did not read back whole:\n" << written << std::endl;
            std::abort();
        }
    }
    return 0;
}
