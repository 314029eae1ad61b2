// The receive loop driven from bytes in memory, as the fuzzers drive it: the same framing as
// on a socket, including reads that arrive a byte at a time.

#include "ProtocolFakes.h"
#include "protocol/CommandCodes.h"
#include "protocol/MemoryByteSource.h"

#include <gtest/gtest.h>

using prototest::PacketBytes;
using prototest::RecordingSocket;

TEST(Framing, PacketsFromAByteSourceArriveWholeHoweverTheyAreSliced)
{
    const QByteArray first = PacketBytes(protocol::REQ_KEEPALIVE, protocol::REQ_KEEPALIVE);
    const QByteArray second = PacketBytes(0x12345678, 0, QByteArray(300, 'p'));
    const QByteArray stream = QByteArray(17, 'g') + first + second;
    for (int slice : {1, 7, 17, 1 << 20}) {
        RecordingSocket socket;
        socket.SetPacketPause(std::chrono::milliseconds(0));
        MemoryByteSource source(reinterpret_cast<const std::uint8_t*>(stream.constData()),
                                static_cast<std::size_t>(stream.size()), slice);
        socket.RunReceiveLoop(source);
        const auto packets = socket.Packets();
        ASSERT_EQ(packets.size(), 2u) << "slice " << slice;
        EXPECT_EQ(packets[0].length, 17);
        EXPECT_EQ(packets[0].bytes, first);
        EXPECT_EQ(packets[1].length, 317);
        EXPECT_EQ(packets[1].bytes, second);
        EXPECT_EQ(socket.Errors(), std::vector<int>{0}) << "the end of the stream reads as an orderly close";
    }
}
