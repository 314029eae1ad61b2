#pragma once

#include "dvrlist/IChannelDropTarget.h"

#include <QString>
#include <QWidget>

class CDlgMapViewer;
class IMapHost;
class QTabBar;

// The main window's central view: one tab per enabled map of map.ini and, below the tab
// strip, the one map page, which always shows the map of the selected tab. Switching tabs
// does not switch pages: the page's bitmap and marks are read again.
class CMainView : public QWidget, public IChannelDropTarget
{
    Q_OBJECT
public:
    // Builds the tabs and loads the first enabled map. host may be null (no records, no
    // viewers, boxes unticked).
    explicit CMainView(IMapHost* host, QWidget* parent = nullptr);

    // UI thread. The tabs again from map.ini, the first enabled map selected and loaded.
    void RebuildTabs();
    // The selected tab's bitmap, name and marks into the page.
    void LoadCurrentMap();
    // The marks of the selected map from camera.ini, each in the state of its DVR channel.
    void ReloadMarks() override;
    // The selected tab's text up to 63 characters (the length the lookups have always used);
    // "" with no tab selected.
    QString CurrentMapName() const;

    // IChannelDropTarget.
    void BeginChannelDrop() override;

    CDlgMapViewer* Page() const { return m_page; }
    QTabBar* Tabs() const { return m_tabs; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnTabChanged();
    void LayOut();
    int StripHeight() const;

    IMapHost* m_host;
    CDlgMapViewer* m_page;
    QTabBar* m_tabs;
    // Height of the tab strip when it holds tabs; kept while it holds none.
    int m_stripHeight = 0;
};
