/*
 * Sets up the shared section-list dialog for the maps of map.ini, and opens CDlgMapInfo for each
 * add or edit.
 */
#include "CDlgMapManager.h"

#include "CDlgMapInfo.h"
#include "res/ResourceIds.h"

namespace {

// NAME reads no key, unlike IMAGE and DESCRIPTION.
constexpr CSectionListDialog::Column kColumns[] = {
    {"NAME", 120, nullptr}, {"IMAGE", 150, "IMAGE"}, {"DESCRIPTION", 170, "DESCRIPTION"}};

constexpr CSectionListDialog::Setup kSetup{
    .file = config::IniFile::Map,
    .title = "MAP MANAGER",
    .dialogId = res::IDD_MAP_MANAGER,
    .listId = res::IDC_MAP_LIST,
    .addId = res::IDC_MAP_ADD,
    .editId = res::IDC_MAP_EDIT,
    .deleteId = res::IDC_MAP_DELETE,
    .closeId = res::IDC_MAP_CLOSE,
    .selectAllId = res::IDC_MAP_SELECT_ALL,
    .clearAllId = res::IDC_MAP_CLEAR_ALL,
    // These two are never shown and carry no caption.
    .selectAllText = "",
    .clearAllText = "",
    .columns = kColumns,
    .selection = CSectionListDialog::Selection::Single,
    .maxBeforeAdd = CDlgMapManager::kMaxMapsBeforeAdd,
    .tooMany = "Too Many Maps.",
    // The image in maps and the map's camera marks stay.
    .deleteCaption = "Delete Map",
    .saveFailed = "map.ini could not be written. Nothing was saved.",
    .deleteFailed = "map.ini could not be written, or its other entries would read differently without "
                    "this one. Nothing was deleted.",
    .keysInert = false,
    .fillOnFirstShow = true,
};

} // namespace

CDlgMapManager::CDlgMapManager(QWidget* parent) : CSectionListDialog(kSetup, parent) {}

void CDlgMapManager::RunInfo(const QString& name, bool adding)
{
    CDlgMapInfo dialog(this);
    // Set before exec: the info dialog reads its mode and name only when first shown.
    dialog.SetAddMode(adding);
    // An add keeps the name empty, so the info dialog leaves its boxes empty.
    if (!adding)
        dialog.SetMapName(name);
    // The info dialog writes map.ini itself, so its result is not needed here.
    dialog.exec();
}
