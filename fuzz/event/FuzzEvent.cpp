// Arbitrary bytes from a DVR on the event connection: framing, the login answer, events.

#include "fuzz/common/FuzzConnection.h"
#include "protocol/EventNotifyManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzzsupport::CheckingOwner owner;
    _DVR_CONNECT_INFO* record = fuzzsupport::MakeRecord(&owner);
    auto* event = new CEventNotifyManager(record);
    if (!record->AttachEventConnection(event))
        std::abort();
    fuzzsupport::Drive(*event, data, size);
    fuzzsupport::CheckRecord(*record);
    delete record;
    return 0;
}
