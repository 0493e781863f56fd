#include "app/QXApp.h"

int main(int argc, char** argv)
{
    CQXApp app(argc, argv);
    return app.Run();
}
