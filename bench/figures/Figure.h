#pragma once
// A figure is one measured number that `make bench` prints as "name: value".
#include <functional>
#include <string>
#include <vector>

struct QxFigure
{
    std::string name;
    std::function<void()> run; // prints its own "name: value" line(s)
};

std::vector<QxFigure>& QxFigures();

struct QxFigureRegistrar
{
    QxFigureRegistrar(const char* name, std::function<void()> fn)
    {
        QxFigures().push_back({name, std::move(fn)});
    }
};

#define QX_FIGURE_CAT2(a, b) a##b
#define QX_FIGURE_CAT(a, b) QX_FIGURE_CAT2(a, b)
#define QX_FIGURE(name)                                                                                      \
    static void QX_FIGURE_CAT(qxFigure_, __LINE__)();                                                        \
    static QxFigureRegistrar QX_FIGURE_CAT(qxFigureReg_, __LINE__)(name,                                     \
                                                                   QX_FIGURE_CAT(qxFigure_, __LINE__));      \
    static void QX_FIGURE_CAT(qxFigure_, __LINE__)()
