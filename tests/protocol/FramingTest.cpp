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

TEST(Framing, PacketsOfEverySizeArriveWholeWhenTheBufferGrowsBetweenThem)
{
    // Sizes around where the receive buffer starts and doubles, up to the largest packet, with
    // short ones between: each arrives with its own bytes, none with bytes of another.
    const int full = CTeskSocket::kReceiveBufferSize - 17;
    const int start = CTeskSocket::kInitialBufferSize - 17;
    const std::vector<int> sizes = {3, start, start + 1, 5, 2 * start + 40, 0, 300'000, 7, full, 1, full - 1};
    QByteArray stream;
    std::vector<QByteArray> sent;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        QByteArray payload(sizes[i], char('a' + i));
        if (!payload.isEmpty())
            payload[payload.size() - 1] = char('A' + i); // a cut tail would show
        sent.push_back(PacketBytes(0x40000000u + std::uint32_t(i), 0, payload));
        stream += sent.back();
    }
    for (int slice : {4093, 1 << 20}) {
        RecordingSocket socket;
        socket.SetPacketPause(std::chrono::milliseconds(0));
        MemoryByteSource source(reinterpret_cast<const std::uint8_t*>(stream.constData()),
                                static_cast<std::size_t>(stream.size()), slice);
        socket.RunReceiveLoop(source);
        const auto packets = socket.Packets();
        ASSERT_EQ(packets.size(), sent.size()) << "slice " << slice;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(packets[i].length, sent[i].size()) << "packet " << i;
            EXPECT_TRUE(packets[i].bytes == sent[i]) << "packet " << i << ", slice " << slice;
        }
    }
}
