#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>

class CDlgAddressManager;
class CMainFrame;

namespace sim {
class SimDvr;
}
namespace testsupport {
class ModalDriver;
}

// What the operator does in the address manager, through its buttons, keys and the info dialog.
namespace operatorui {

// Runs the frame's Camera Manager command; work is what the operator does in the dialog.
void CameraManager(testsupport::ModalDriver& modal, CMainFrame& frame,
                   const std::function<void(CDlgAddressManager&)>& work);
// "ADD", then the address info dialog typed in for the simulated DVR and confirmed.
void AddAddress(testsupport::ModalDriver& modal, CDlgAddressManager& manager, const QString& name,
                const sim::SimDvr& dvr);
// The manager's row of the named DVR; -1 (and a failure) when there is none.
int AddressRow(const CDlgAddressManager& manager, const QString& name);
// Selects the DVR's row with the mouse and toggles its check box with the space bar.
void ToggleAddress(CDlgAddressManager& manager, const QString& name);

// The DVR names of the tree, top to bottom.
QStringList TreeNames(const CMainFrame& frame);

// The main window as the operator sees it: live viewers are windows of their own, drawn over
// the frame's picture where they stand.
QImage WindowShot(CMainFrame& frame);

} // namespace operatorui
