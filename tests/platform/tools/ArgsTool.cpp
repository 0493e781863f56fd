// A tool program for the Tools-menu tests: writes its arguments, one a line, each
// between brackets, into the file of its own path plus ".args".
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    const std::string out = std::string(argv[0]) + ".args";
    std::FILE* f = std::fopen((out + ".part").c_str(), "w");
    if (!f)
        return 1;
    for (int i = 1; i < argc; i++)
        std::fprintf(f, "[%s]\n", argv[i]);
    std::fclose(f);
    // Complete or not there: the test waits for the name.
    return std::rename((out + ".part").c_str(), out.c_str()) == 0 ? 0 : 1;
}
