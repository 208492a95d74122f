// A class of students who took the test on several PCs, written by the test's own screen and
// report steps, with what a real classroom leaves behind: a record cut off while it was being
// written, a damaged one, one edited by hand, one copied to another PC and a repeat attempt.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace studtest::testing {

struct SampleStudent {
    std::string surname, name, patronymic, group;
    double ability = 0.5;  // the chance of each answer being right
};

// One whole attempt through the test screen's controls, appended to
// `folder`/Reports/Report.rtf; the answers drawn from `seed`.
void takeTest(const std::filesystem::path& folder, const SampleStudent& student, std::uint32_t seed);

// The bytes of such an attempt's record, written in a scratch folder.
std::string recordOf(const SampleStudent& student, std::uint32_t seed);

// Under `root`: PC01 to PC10, 30 students of two groups (ИС-21 and ИС-22), 30 whole records
// of this test, plus on PC03 a record cut off after its first 400 bytes, on PC04 a record
// without its 10th line, on PC05 the second record's count and grade raised by hand, on PC07
// a copy of PC02's first record, and on PC08 a second attempt by Соколова Анна Павловна.
void writeClassSample(const std::filesystem::path& root);

inline constexpr const char* repeatedStudent = "Соколова Анна Павловна";

// The whole record of which PC03 holds the first 400 bytes, as its PC would finish it.
std::string lateRecord();

}  // namespace studtest::testing
