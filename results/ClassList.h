// The class list a teacher keeps beside the reports: each student's login, name and group,
// read from a CSV file as a spreadsheet saves it (UTF-8 or Windows-1251, ";" or ","), and the
// empty list to fill in. It reads the one file it is given and nothing else.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Csv.h"

namespace studtest::results {

struct ListedStudent {
    std::string login;  // the student's folder FOLDER/login in the classroom
    std::string surname, firstName, patronymic, group;
    std::size_t line = 0;  // in the list's file, from 1

    // "Фамилия Имя Отчество", as the test writes the name line.
    std::string fullName() const;
};

struct ClassList {
    std::string file;                     // the list's path, as named
    std::vector<ListedStudent> students;  // in the list's order
};

// The header of the list's file, which the template holds and a list may begin with.
inline constexpr std::string_view classListHeader = "Логин;Фамилия;Имя;Отчество;Группа";

// The list in `bytes`, or what is wrong with it, naming the line.
std::variant<ClassList, std::string> parseClassList(std::string_view bytes);
// The list in the file, or a line naming the file and what is wrong.
std::variant<ClassList, std::string> readClassList(const std::filesystem::path& file);
// The empty list, its header alone, as a spreadsheet of the locale opens it.
std::string classListTemplate(CsvEncoding encoding);

// Whether a login is one a student's folder may be named by: no path, no control, not "-…".
bool isFolderLogin(std::string_view login);

}  // namespace studtest::results
