/*
 * Decides for each record of this test whether it counts and for which person, by weighing the
 * folder it lies in, that folder's owner and the name inside against the class list, if there is
 * one. Ties gathers what the sources and the list tell once, and its judge then answers for one
 * record at a time. tieRecords writes those answers into the records and turns refusals into
 * problems. finishTies, run once the persons and problems are checked, asks the same judge about
 * records that broke off, then works out which listed students have no row.
 */
#include "Ownership.h"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>

#include "Checks.h"
#include "ClassResults.h"
#include "ReportReader.h"
#include "Text.h"
#include "content/QuestionBank.h"

namespace studtest::results {

namespace {

std::string folderName(const Source& source)
{
    return std::filesystem::path(source.folder).filename().string();
}

// Leaves the group out, so that names match whatever group was typed. The comparison of groups in
// studentNamed borrows it too.
std::string nameKey(std::string_view name)
{
    return personKey(name, "");
}

// Empty when the owner is unknown, so callers can append it without a test.
std::string ownerText(const Source& source)
{
    return source.owner.empty() ? std::string() : " (владелец " + source.owner + ")";
}

// What tying says of one record: whether it counts, and for whom, or why not.
struct Verdict {
    bool counted = true;
    std::string person;
    ProblemKind kind = ProblemKind::NotOwned;
    std::string detail;
    const ListedStudent* student = nullptr;  // the listed student the problem names beside
};

// Works in one of three ways: a list with at least one folder named by a listed login, a list
// without such a folder, or no list and several owners. In any other case apply() is false and
// judge must not be called: without a list it indexes namesUser_, which is then empty.
class Ties {
public:
    Ties(const std::vector<Source>& sources, const ClassList* list) : sources_(sources), list_(list)
    {
        // Folders of one owner say nothing of who wrote them: copies the teacher made, one
        // shared report, a share mounted as one user.
        std::set<std::string> owners;
        for (const Source& source : sources_)
            if (!source.owner.empty())
                owners.insert(source.owner);
        ownersTell_ = owners.size() > 1;
        if (list_) {
            for (std::size_t i = 0; i < list_->students.size(); ++i) {
                // Of two students with one login the first stays, as emplace does not overwrite;
                // byName_ is a multimap and keeps namesakes side by side.
                byLogin_.emplace(list_->students[i].login, i);
                byName_.emplace(nameKey(list_->students[i].fullName()), i);
            }
            // One matching folder is enough to hold all the sources to the classroom's layout: a
            // record in a folder not named by a listed login is then Misplaced.
            for (const Source& source : sources_)
                classroom_ = classroom_ || byLogin_.count(folderName(source)) > 0;
            return;
        }
        byOwner_ = ownersTell_;
        // One entry per source, in the same order, since judge looks it up by the source's index.
        // A set folderNamesUser decides; otherwise the folder needs an owner and a name that is a
        // login.
        if (byOwner_)
            for (const Source& source : sources_)
                namesUser_.push_back(source.folderNamesUser.value_or(!source.owner.empty() &&
                                                                     isUserLogin(folderName(source))));
    }

    bool apply() const { return list_ || byOwner_; }
    bool byOwner() const { return byOwner_; }

    Verdict judge(std::size_t source, std::string_view name, std::string_view group) const
    {
        const Source& s = sources_[source];
        const std::string login = folderName(s);
        Verdict verdict;
        // Fills the verdict and returns it with person left empty, so a refused record belongs to
        // nobody.
        const auto refuse = [&](ProblemKind kind, std::string detail, const ListedStudent* student) {
            verdict.counted = false;
            verdict.kind = kind;
            verdict.detail = std::move(detail) + "; запись не засчитана";
            verdict.student = student;
            return verdict;
        };
        if (!list_) {
            if (namesUser_[source] && !s.owner.empty() && s.owner != login)
                return refuse(ProblemKind::NotOwned,
                              "папка " + s.folder + " названа по пользователю " + login + ", а принадлежит " +
                                  s.owner,
                              nullptr);
            // The owner leads the key, so one name under two owners makes two persons.
            verdict.person = s.owner + '\x1f' + personKey(name, group);
            return verdict;
        }
        const ListedStudent* named = studentNamed(name, group);
        // No folder speaks for a student here, so the name alone decides, with the group for
        // namesakes; owners are not looked at.
        if (!classroom_) {
            if (!named)
                return refuse(ProblemKind::NotListed, "ученика с таким именем нет в списке класса", nullptr);
            verdict.person = keyOf(*named, group);
            return verdict;
        }
        const auto own = byLogin_.find(login);
        if (own == byLogin_.end()) {
            if (named)
                return refuse(ProblemKind::Misplaced,
                              "запись ученика " + named->login + " не в его папке, а в " + s.folder +
                                  ownerText(s),
                              named);
            return refuse(ProblemKind::Misplaced,
                          "запись в папке " + s.folder + ownerText(s) + ", а логина «" + login +
                              "» нет в списке класса",
                          nullptr);
        }
        const ListedStudent& student = list_->students[own->second];
        // Tested before the name, so a record failing both is reported as NotOwned. An unknown
        // owner, or one owner for all folders, proves nothing and passes.
        if (ownersTell_ && !s.owner.empty() && s.owner != login)
            return refuse(ProblemKind::NotOwned,
                          "папка " + s.folder + " принадлежит пользователю " + s.owner + ", а не ученику " +
                              login,
                          &student);
        // Only names are compared: a record with another group still counts, and keyOf prefers the
        // list's group.
        if (nameKey(name) != nameKey(student.fullName())) {
            std::string detail = "в папке ученика " + login + " запись на имя «" + std::string(name) + "»";
            if (named)
                detail += " (это имя ученика " + named->login + ")";
            return refuse(ProblemKind::NotTheirName, detail, &student);
        }
        verdict.person = keyOf(student, group);
        return verdict;
    }

    // The person of a listed student: the group the list gives, else the record's.
    static std::string keyOf(const ListedStudent& student, std::string_view group)
    {
        // The login stands between two separators, where loginOf in finishTies reads it back;
        // change both together.
        return '\x1f' + student.login + '\x1f' +
               personKey(student.fullName(), student.group.empty() ? group : std::string_view(student.group));
    }

    // The listed student of a name, told apart by the group where two share it.
    const ListedStudent* studentNamed(std::string_view name, std::string_view group) const
    {
        const auto [first, last] = byName_.equal_range(nameKey(name));
        const ListedStudent* found = nullptr;
        int count = 0;
        for (auto it = first; it != last; ++it, ++count)
            found = &list_->students[it->second];
        // A single bearer of the name is taken even if the group differs.
        if (count <= 1)
            return found;
        found = nullptr;
        for (auto it = first; it != last; ++it)
            if (nameKey(list_->students[it->second].group) == nameKey(group)) {
                // Two namesakes in one group cannot be told apart, so neither is chosen. With
                // namesakes in 9A and 9B, a record of 9B finds the second; one of 9C finds nobody.
                if (found)
                    return nullptr;
                found = &list_->students[it->second];
            }
        return found;
    }

private:
    const std::vector<Source>& sources_;
    const ClassList* list_;
    bool classroom_ = false;   // with a list: some folder is named by a listed login
    bool byOwner_ = false;     // without one: the folders have more than one owner
    bool ownersTell_ = false;  // the folders have more than one owner
    std::map<std::string, std::size_t> byLogin_;
    std::multimap<std::string, std::size_t> byName_;
    std::vector<bool> namesUser_;  // by source, where the owners tell students apart
};

bool ofThisTest(const Record& record)
{
    return record.caption == content::QuestionBank::caption;
}

// Without a list: each name met in the folders of more than one owner, on each of its records.
void flagSameNames(const std::vector<Source>& sources, const std::vector<Record>& records,
                   std::vector<Problem>& problems)
{
    // By name: each owner's first folder holding it.
    std::map<std::string, std::map<std::string, std::string>> owners;
    // The same filter as in the loop below, so the lookup there always finds a filled entry.
    for (const Record& r : records)
        if (r.counted && ofThisTest(r) && !sources[r.source].owner.empty())
            owners[nameKey(r.name)].try_emplace(sources[r.source].owner, sources[r.source].folder);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        if (!r.counted || !ofThisTest(r) || sources[r.source].owner.empty())
            continue;
        const auto& folders = owners[nameKey(r.name)];
        if (folders.size() < 2)
            continue;
        std::string others;
        for (const auto& [owner, folder] : folders)
            if (owner != sources[r.source].owner)
                appendItem(others, ", ", folder + " (владелец " + owner + ")");
        Problem problem = problemAbout(ProblemKind::SameName, i, r, {});
        problem.detail = "то же имя в папке " + sources[r.source].folder + ownerText(sources[r.source]) +
                         " и в папках других владельцев: " + others + "; это разные строки ведомости";
        problems.push_back(std::move(problem));
    }
}

}  // namespace

// The reset comes before the early return, so where nothing ties all records count and have no
// person. Records of another test keep that state too.
std::vector<Problem> tieRecords(const std::vector<Source>& sources, std::vector<Record>& records,
                                const ClassList* list)
{
    for (Record& r : records) {
        r.person.clear();
        r.counted = true;
    }
    const Ties ties(sources, list);
    std::vector<Problem> problems;
    if (!ties.apply())
        return problems;
    for (std::size_t i = 0; i < records.size(); ++i) {
        Record& r = records[i];
        if (!ofThisTest(r))
            continue;
        Verdict verdict = ties.judge(r.source, r.name, r.group);
        r.counted = verdict.counted;
        r.person = std::move(verdict.person);
        if (verdict.counted)
            continue;
        Problem problem = problemAbout(verdict.kind, i, r, std::move(verdict.detail));
        if (verdict.student) {
            problem.otherName = verdict.student->fullName() + " (" + verdict.student->login + ")";
            problem.otherGroup = verdict.student->group;
        }
        problems.push_back(std::move(problem));
    }
    // Needs the counted flags set above, and so runs last; its problems follow the refusals.
    if (ties.byOwner())
        flagSameNames(sources, records, problems);
    return problems;
}

// Where nothing ties, unfinished and absent stay as they were.
void finishTies(ClassResults& results)
{
    const ClassList* list = results.classList ? &*results.classList : nullptr;
    const Ties ties(results.reading.sources, list);
    if (!ties.apply())
        return;
    Checked& checked = results.checked;
    std::unordered_set<std::string> met;
    std::set<std::string> written;  // the listed logins with a row
    const auto loginOf = [](const std::string& key) {
        // For a key of separator, "ivan", separator and the rest, the second separator is at 5, so
        // substr(1, 4) gives "ivan". Without a list the result is not used.
        return key.starts_with('\x1f') ? key.substr(1, key.find('\x1f', 1) - 1) : std::string();
    };
    for (const Person& person : checked.persons) {
        met.insert(person.key);
        written.insert(loginOf(person.key));
    }
    // A record that breaks off is a row where, whole, it would count, for a student with none.
    checked.unfinished.clear();
    for (std::size_t p = 0; p < checked.problems.size(); ++p) {
        const Problem& problem = checked.problems[p];
        // judge indexes the sources, so a problem without a source must be dropped first.
        if ((problem.kind != ProblemKind::Incomplete && problem.kind != ProblemKind::Damaged) ||
            problem.name.empty() || problem.source == noIndex)
            continue;
        const Verdict verdict = ties.judge(problem.source, problem.name, problem.group);
        // The insert fails for a person who has a row or an earlier broken record, so two broken
        // records of one student give one unfinished row.
        if (verdict.counted && met.insert(verdict.person).second) {
            checked.unfinished.push_back(p);
            written.insert(loginOf(verdict.person));
        }
    }
    // Comes after the loop above, so a student with only an unfinished row is not absent.
    results.absent.clear();
    if (list)
        for (std::size_t s = 0; s < list->students.size(); ++s)
            if (!written.count(list->students[s].login))
                results.absent.push_back(s);
}

}  // namespace studtest::results
