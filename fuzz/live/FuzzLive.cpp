// Arbitrary bytes from a DVR on the live connection: framing, login, frames handed to viewers.

#include "fuzz/common/FuzzConnection.h"
#include "protocol/LiveManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzzsupport::CheckingOwner owner;
    fuzzsupport::CheckingSink sinks[3];
    _DVR_CONNECT_INFO* record = fuzzsupport::MakeRecord(&owner);
    // Viewers on channels 0, 5 and 15; the record's own live connection can not open (no
    // live port), the fuzzed one stands beside it.
    record->OpenLiveChannel(0, &sinks[0]);
    record->OpenLiveChannel(5, &sinks[1]);
    record->OpenLiveChannel(15, &sinks[2]);
    {
        CLiveManager live(record);
        live.SetChannelMask(record->Live()->ChannelMask());
        if (fuzzsupport::Drive(live, data, size))
            fuzzsupport::Require(live.ChannelMask() == 0); // the loop ended through OnError
        fuzzsupport::Require(live.LastChannel() >= 0 && live.LastChannel() < 16);
    }
    delete record;
    return 0;
}
