#pragma once

#include "sim/SimDvrConfig.h"

#include <QImage>
#include <QString>
#include <vector>

namespace sim {

// The demo site: three DVRs on loopback and the working directory the client runs in
// (address book, two floor plans with camera marks, the caption background).
class DemoSite
{
public:
    // The three demo DVRs: own accounts, named channels, random events. Their ports are 0, so
    // each gets a free one when it starts: a fixed port can be held by anything on the machine,
    // if only in TIME_WAIT after an outgoing connection that happened to get it.
    static std::vector<SimDvrConfig> Dvrs();

    // Writes ini/address.ini (ENABLED, IP, PORT, DESCRIPTION, ACCOUNT, PASSWORD for each DVR,
    // PORT being the config's command port: the one the DVR got, once it listens),
    // ini/map.ini and maps/*.bmp (two floor plans), ini/camera.ini (marks on both) and back.bmp
    // into dir, replacing what the demo wrote there before. address.ini appears last and whole,
    // so a client that waits for it finds the site complete. Leaves dir as the working
    // directory. False, with a reason, when something can not be written.
    static bool Write(const QString& dir, const std::vector<SimDvrConfig>& dvrs, QString* error = nullptr);

    // A floor plan as the demo maps show it (index 0: ground floor, 1: first floor).
    static QImage DrawFloorPlan(int index, int width = 1024, int height = 768);
};

} // namespace sim
