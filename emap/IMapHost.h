#pragma once

#include <QPoint>
#include <QString>
#include <cstdint>

// What the main view and the map page ask of the window that holds them: the live viewers, the
// DVR records and the DVR list page's check boxes and mark writes. UI thread only.
class IMapHost
{
public:
    virtual ~IMapHost() = default;

    // Opens or raises the channel's live viewer with its top-left corner at the point, given in
    // the map page's client pixels. byEvent: asked for by a DVR event rather than the operator.
    virtual void OpenViewerAtMark(const QString& dvrName, int channel, QPoint pagePoint, bool byEvent) = 0;
    virtual void CloseViewerOfMark(const QString& dvrName, int channel) = 0;
    virtual void CloseAllViewers() = 0;

    // The flag word and reported name of a channel of the DVR named exactly so; false when the
    // program holds no record of that DVR that has logged in (its channel list arrived).
    virtual bool FindDvrChannel(const QString& dvrName, int channel, std::uint32_t* flags,
                                QString* title) const = 0;

    // The DVR list page's "Keep Map Aspect Ratio" and "Popup Live Viewer on Event" boxes.
    virtual bool KeepMapAspect() const = 0;
    virtual bool PopupOnEvent() const = 0;

    // The DVR list page's writes into camera.ini; positions in thousandths of the page.
    virtual void DropChannelOnMap(const QString& mapName, int x, int y) = 0;
    virtual void MoveCameraMark(int x, int y, int channel, const QString& dvrName,
                                const QString& mapName) = 0;
};
