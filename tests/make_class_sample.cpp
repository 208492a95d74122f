// Writes the sample class (see ClassSample.h) under the folder named, for pictures of the
// teacher's window and for trying it by hand; with --record, the whole record whose start
// PC03 holds, into the file named.
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>

#include "ClassSample.h"

int main(int argc, char* argv[])
{
    const bool record = argc == 3 && std::strcmp(argv[1], "--record") == 0;
    if (argc != 2 && !record) {
        std::fprintf(stderr, "usage: make_class_sample FOLDER | --record FILE\n");
        return 2;
    }
    try {
        if (record)
            std::ofstream(argv[2], std::ios::binary) << studtest::testing::lateRecord();
        else
            studtest::testing::writeClassSample(std::filesystem::absolute(argv[1]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_class_sample: %s\n", e.what());
        return 1;
    }
    return 0;
}
