#pragma once

class CDlgLiveViewer;

// Who owns the live viewers (the main frame): a viewer asks it to close it.
class ILiveViewerHost
{
public:
    virtual ~ILiveViewerHost() = default;
    // The operator closed the viewer's window. Called from the viewer's close event on the
    // UI thread; the host detaches the viewer from its channel and may delete it at once.
    virtual void OnLiveViewerClosed(CDlgLiveViewer* viewer) = 0;
};
