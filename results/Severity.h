// How much a problem asks of the teacher, so that the most important note comes first and
// stands out: a record that may have been tampered with or does not add up, before a pair to
// look at, before what only explains (a copy, a repeat).
#pragma once

#include "Record.h"

namespace studtest::results {

enum class Severity {
    Explains,  // a copy, a repeat, an order of attempts unknown, a long text
    Review,    // a pair to look at, one name of two owners
    Serious,   // an edited record, a count or grade that does not follow, damage, a foreign folder
};

constexpr Severity severityOf(ProblemKind kind)
{
    switch (kind) {
    case ProblemKind::Changed:
    case ProblemKind::CountMismatch:
    case ProblemKind::GradeMismatch:
    case ProblemKind::Damaged:
    case ProblemKind::Incomplete:
    case ProblemKind::Unreadable:
    case ProblemKind::Garbage:
    case ProblemKind::NotOwned:
    case ProblemKind::NotTheirName:
    case ProblemKind::Misplaced:
    case ProblemKind::NotListed:
        return Severity::Serious;
    case ProblemKind::ToReview:
    case ProblemKind::SameName:
        return Severity::Review;
    case ProblemKind::OtherTest:
    case ProblemKind::Copied:
    case ProblemKind::Repeated:
    case ProblemKind::OrderUnknown:
    case ProblemKind::LongText:
        break;
    }
    return Severity::Explains;
}

}  // namespace studtest::results
