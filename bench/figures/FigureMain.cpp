// Runs every registered figure, or those whose names contain the arguments.
#include "Figure.h"

#include <cstdio>
#include <cstring>

std::vector<QxFigure>& QxFigures()
{
    static std::vector<QxFigure> figures;
    return figures;
}

int main(int argc, char** argv)
{
    for (const QxFigure& f : QxFigures())
    {
        bool wanted = argc < 2;
        for (int i = 1; i < argc; i++)
            if (f.name.find(argv[i]) != std::string::npos)
                wanted = true;
        if (wanted)
        {
            f.run();
            std::fflush(stdout);
        }
    }
    return 0;
}
