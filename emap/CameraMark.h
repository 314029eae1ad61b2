#pragma once

#include <QString>

// One camera of the map shown: its place in thousandths of the page's width and height, the
// DVR channel it shows and the state that colours its icon.
struct CameraMark
{
    int x = 0;
    int y = 0;
    QString dvrName;
    int channel = 0; // zero-based
    QString title;   // the name the DVR reported for the channel
    int state = 1;   // icon index 0 to 7
};
