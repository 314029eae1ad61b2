#pragma once

// Command and control identifiers. Handlers, tests and the resource layout all use these
// names; the numbers are the ones the program has always used.
namespace res {

// Main menu, toolbar and accelerators (resource 128).
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int ID_MAP_MANAGER = 32771;
inline constexpr int ID_TILE_LIVE_VIEWERS = 32772;
inline constexpr int ID_DVR_MANAGER = 32774; // same handler as ID_CAMERA_MANAGER; no item carries it
inline constexpr int ID_CAMERA_MANAGER = 32775;
inline constexpr int ID_POPUP_CONNECT = 32780;
inline constexpr int ID_POPUP_DISCONNECT = 32781;
inline constexpr int ID_CASCADE_LIVE_VIEWERS = 32782;
inline constexpr int ID_CLOSE_ALL_LIVE_VIEWERS = 32784;
inline constexpr int ID_TOOLBAR_BUTTON4 = 32785; // no handler: shown disabled
inline constexpr int ID_VIEW_DVR_LIST = 32786;
inline constexpr int ID_VIEW_STATUS_BAR = 32787; // no handler: shown disabled
// The Events bar: its View command and its list's menu.
inline constexpr int ID_VIEW_EVENTS = 32790;
inline constexpr int ID_ACKNOWLEDGE = 32791;
inline constexpr int ID_ACKNOWLEDGE_ALL = 32792;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;

// Popup menu of the DVR tree.
inline constexpr int IDR_POPUP_MENU = 145;

// Dialogs.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_MAIN_VIEW = 104;
inline constexpr int IDD_MAP_VIEWER = 131;
inline constexpr int IDD_LIVE_VIEWER = 133;
inline constexpr int IDD_MAP_INFO = 137;
inline constexpr int IDD_MAP_MANAGER = 139;

// Map manager (IDD_MAP_MANAGER) and map info (IDD_MAP_INFO) dialogs. The small numbers are the
// standard dialog buttons' ids, which these dialogs reuse for their own buttons.
inline constexpr int IDC_MAP_INFO_OK = 1;
inline constexpr int IDC_MAP_INFO_CANCEL = 2;
inline constexpr int IDC_MAP_DELETE = 4;
inline constexpr int IDC_MAP_SELECT_ALL = 5; // hidden
inline constexpr int IDC_MAP_CLEAR_ALL = 6;  // hidden
inline constexpr int IDC_MAP_CLOSE = 1008;
inline constexpr int IDC_MAP_INFO_IMAGE = 1013;
inline constexpr int IDC_MAP_INFO_DESCRIPTION = 1014;
inline constexpr int IDC_MAP_INFO_NAME = 1016;
inline constexpr int IDC_MAP_INFO_BROWSE = 1019;
inline constexpr int IDC_MAP_LIST = 1023;
inline constexpr int IDC_MAP_ADD = 1025;
inline constexpr int IDC_MAP_EDIT = 1026;

// Address manager and address info dialogs; the small numbers again reuse the standard buttons' ids.
inline constexpr int IDC_ADDRESS_INFO_OK = 1;
inline constexpr int IDC_ADDRESS_INFO_CANCEL = 2;
inline constexpr int IDC_ADDRESS_ADD = 2;
inline constexpr int IDC_ADDRESS_EDIT = 3;
inline constexpr int IDC_ADDRESS_DELETE = 4;
inline constexpr int IDC_ADDRESS_SELECT_ALL = 5; // hidden
inline constexpr int IDC_ADDRESS_CLEAR_ALL = 6;  // hidden
inline constexpr int IDC_ADDRESS_LIST = 1007;
inline constexpr int IDC_ADDRESS_CLOSE = 1008;
inline constexpr int IDC_ADDRESS_INFO_NAME = 1013;
inline constexpr int IDC_ADDRESS_INFO_DESCRIPTION = 1014;
inline constexpr int IDC_ADDRESS_INFO_PORT = 1015;
inline constexpr int IDC_ADDRESS_INFO_IP = 1016;
inline constexpr int IDC_ADDRESS_INFO_ACCOUNT = 1018;
inline constexpr int IDC_ADDRESS_INFO_PASSWORD = 1019;

// Controls.
inline constexpr int IDC_DVR_LIST_BAR = 1000;
inline constexpr int IDC_MAP_TABS = 1000; // in the main view
inline constexpr int IDC_DVR_TREE = 1004;
inline constexpr int IDC_VIDEO_AREA = 1005;
inline constexpr int IDC_KEEP_MAP_ASPECT = 1006;
inline constexpr int IDC_POPUP_ON_EVENT = 1030;
inline constexpr int IDC_EVENTS_BAR = 1040;
inline constexpr int IDC_EVENT_LIST = 1041;

// Bitmaps.
inline constexpr int IDB_MARK_ICONS = 144;

} // namespace res
