/*
 * Runs the application's event loop only after set-up succeeds; otherwise exits with 1.
 */
#include "CTeskEMapApp.h"

int main(int argc, char** argv)
{
    CTeskEMapApp app(argc, argv);
    if (!app.InitInstance())
        return 1;
    return app.exec();
}
