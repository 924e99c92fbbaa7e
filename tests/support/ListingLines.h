#pragma once
// A listing's lines as strings, for comparing with literal tables.

#include <string>
#include <vector>

#include "core/text/Listing.h"

namespace vellumark::test {

inline std::vector<std::string> linesOf(const Listing& l)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < l.size(); ++i)
        out.push_back(l.line(i));
    return out;
}

} // namespace vellumark::test
