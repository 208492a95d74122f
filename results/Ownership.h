// Ties each record to the student it belongs to by the folder it lies in. In the classroom's
// layout a student's folder is FOLDER/login, owned by that login. With a class list a record
// counts for its folder's listed student when it bears that student's name; a record in a
// folder not its login's, in another name, or outside its student's folder is a problem
// naming both and counts for nobody. Without a list, where the folders have more than one
// owner, the owner tells students apart and a name met under two owners is flagged.
// It reads no file: the owners come with the sources; only in that last case does it ask the
// system whether a folder's name is a user's login.
#pragma once

#include <vector>

#include "ClassList.h"
#include "Record.h"

namespace studtest::results {

struct ClassResults;

// Gives each record its person and whether it counts; the problems found, in the records'
// order. Nothing changes where there is no list and the folders have one owner or none.
std::vector<Problem> tieRecords(const std::vector<Source>& sources, std::vector<Record>& records,
                                const ClassList* list);

// After the checks: the rows "неполная запись" of the students the ties allow, and with a
// list its students who have no row at all.
void finishTies(ClassResults& results);

}  // namespace studtest::results
