#pragma once
// Text for the benchmarks of link marking and long lines.
#include <cstdio>
#include <string>

namespace bench_text {

// One line of `kb` kilobytes that is nothing but links, about 30 to a kilobyte (a list of pages or
// addresses pasted as one paragraph): two web addresses, then a mail address with a comma after it.
inline std::string LinksLine(int kb) {
    const size_t size = size_t(kb) * 1024;
    std::string line;
    line.reserve(size + 64);
    char link[64];
    for (int i = 0; line.size() < size; ++i) {
        if (i % 3 == 2) std::snprintf(link, sizeof link, "ann.lee%07d@example.org, ", i);
        else std::snprintf(link, sizeof link, "http://www.example.org/p%07d ", i);
        line += link;
    }
    line.resize(size);
    return line;
}

}  // namespace bench_text
