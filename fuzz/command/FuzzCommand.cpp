// Arbitrary bytes from a DVR on the command connection: framing, every handler, the record.

#include "fuzz/common/FuzzConnection.h"
#include "protocol/CommandManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzzsupport::CheckingOwner owner;
    _DVR_CONNECT_INFO* record = fuzzsupport::MakeRecord(&owner);
    auto* command = new CCommandManager(record);
    record->AttachCommandConnection(command);
    fuzzsupport::Drive(*command, data, size);
    fuzzsupport::CheckRecord(*record);
    delete record; // closes and deletes the command connection and any event connection it made
    return 0;
}
