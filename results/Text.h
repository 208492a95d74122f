// Small text helpers of the teacher's side: lists joined as they grow. No encoding here.
#pragma once

#include <string>
#include <string_view>

namespace studtest::results {

// Appends `item` to `list`, after `separator` unless the list is empty.
inline void appendItem(std::string& list, std::string_view separator, std::string_view item)
{
    if (!list.empty())
        list += separator;
    list += item;
}

}  // namespace studtest::results
