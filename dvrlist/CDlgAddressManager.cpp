/*
 * Fits the generic section-list dialog to address.ini through one constant setup table and opens
 * CDlgAddressInfo for each add or edit.
 */
#include "CDlgAddressManager.h"

#include "CDlgAddressInfo.h"
#include "res/ResourceIds.h"

namespace {

// Each column gives its heading, a width and the section key shown; NAME names no key.
constexpr CSectionListDialog::Column kColumns[] = {
    {"NAME", 120, nullptr}, {"IP ADDRESS", 150, "IP"}, {"DESCRIPTION", 170, "DESCRIPTION"}};

constexpr CSectionListDialog::Setup kSetup{
    .file = config::IniFile::Address,
    .title = "CAMERA MANAGER",
    .dialogId = 0,
    .listId = res::IDC_ADDRESS_LIST,
    .addId = res::IDC_ADDRESS_ADD,
    .editId = res::IDC_ADDRESS_EDIT,
    .deleteId = res::IDC_ADDRESS_DELETE,
    .closeId = res::IDC_ADDRESS_CLOSE,
    .selectAllId = res::IDC_ADDRESS_SELECT_ALL,
    .clearAllId = res::IDC_ADDRESS_CLEAR_ALL,
    .selectAllText = "SELECT ALL",
    .clearAllText = "CLEAR ALL",
    .columns = kColumns,
    .selection = CSectionListDialog::Selection::Extended,
    // Counted with disabled DVRs: the book may grow to one more than this.
    .maxBeforeAdd = CDlgAddressManager::kMaxDvrsBeforeAdd,
    .tooMany = "Too Many DVRs.",
    // The DVR's camera marks stay in camera.ini.
    .deleteCaption = "Delete Address",
    .saveFailed = "address.ini could not be written. Nothing was saved.",
    .deleteFailed = "address.ini could not be written, or its other entries would read differently without "
                    "this one. Nothing was deleted.",
    .keysInert = true,
    .fillOnFirstShow = false,
};

} // namespace

CDlgAddressManager::CDlgAddressManager(QWidget* parent) : CSectionListDialog(kSetup, parent) {}

void CDlgAddressManager::RunInfo(const QString& name, bool adding)
{
    CDlgAddressInfo dialog(this);
    dialog.SetDvrName(name);
    dialog.SetAdding(adding);
    // exec() blocks until the info dialog closes; its result is not passed on, and the dialog goes
    // when RunInfo returns.
    dialog.exec();
}
