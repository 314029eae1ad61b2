#pragma once

// The map that channels are dragged onto from the DVR tree. The tree knows the map only
// through this, so the DVR list does not depend on the map's classes.
class IChannelDropTarget
{
public:
    virtual ~IChannelDropTarget() = default;
    // A channel item is being dragged: the map marks the point under the cursor and takes
    // the mouse until the button comes up.
    virtual void BeginChannelDrop() = 0;
    // A mark was written for the map shown: it is read again and drawn at once.
    virtual void ReloadMarks() = 0;
};
