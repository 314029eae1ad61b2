#pragma once

#include <QImage>
#include <QString>

class CDlgAddressManager;
class CMainFrame;

namespace sim {
class SimDvr;
}
namespace testsupport {
class ModalDriver;
}

// What the operator does in the address manager, through its buttons and the info dialog.
namespace operatorui {

// "ADD", then the address info dialog filled in for the simulated DVR and confirmed.
void AddAddress(testsupport::ModalDriver& modal, CDlgAddressManager& manager, const QString& name,
                const sim::SimDvr& dvr);
// The manager's row of the named DVR; fails the test when there is none.
int AddressRow(const CDlgAddressManager& manager, const QString& name);

// The main window as the operator sees it: live viewers are windows of their own, drawn over
// the frame's picture where they stand.
QImage WindowShot(CMainFrame& frame);

} // namespace operatorui
