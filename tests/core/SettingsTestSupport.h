#pragma once
// Shared pieces of the settings and text-helper tests: lines as the settings
// files hold them.
#include <sstream>
#include <string>
#include <vector>

// Lines joined with CR LF, each line ended.
inline std::string CrLfLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

inline std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}
