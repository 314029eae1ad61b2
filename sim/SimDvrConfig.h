#pragma once

#include "protocol/BuiltInLogins.h"
#include "sim/ConnectionKind.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace sim {

// How a simulated DVR's listening ports treat connection attempts.
enum class AcceptMode
{
    Normal, // accept and serve
    Refuse, // the port is bound but not listening: connects fail at once
    Hang,   // the port listens with a full backlog and never accepts: connects wait
};

// Everything that makes one simulated DVR. Values may be changed while it runs
// (SimDvr::UpdateConfig); each connection reads them when it needs them.
struct SimDvrConfig
{
    QString name = QStringLiteral("DVR");
    QByteArray bindAddress = "127.0.0.1";
    std::uint16_t commandPort = 0; // 0: an ephemeral port
    std::uint16_t livePort = 0;    // 0: an ephemeral port

    QByteArray userAccount = "admin";
    QByteArray userPassword = "1234";
    QByteArray eventAccount = protocol::kFactoryEventAccount;
    QByteArray eventPassword = protocol::kFactoryEventPassword;
    QByteArray liveAccount = protocol::kFactoryLiveAccount;
    QByteArray livePassword = protocol::kFactoryLivePassword;
    std::uint32_t linkKey = 0x5EED0001;
    // The first live setup's value; each further one on a command connection counts up, so a
    // live start names the setup it follows.
    std::uint32_t setupValue = 0x00C0FFEE;

    // Channel list: channelCount channels; names default to "Camera n". An explicit name list
    // sets the entries as they are (more than 16 entries is possible, for clients to cope with).
    int channelCount = 4;
    QStringList channelNames;
    bool utf16Names = false;
    std::uint8_t nameEntrySize = 64;
    std::uint32_t maskA = 0;
    std::uint32_t maskB = 0;

    // Live video, per channel: a looped H.264 test picture.
    int width = 352;
    int height = 240;
    int frameRate = 25;
    int loopFrames = 60;

    // Traffic the DVR starts itself; 0 switches it off.
    int keepaliveMs = 0;   // REQ_KEEPALIVE on command and live connections
    int randomEventMs = 0; // a random channel event on the event connections

    // Faults.
    bool refuseCommandLogin = false;
    bool refuseEventLogin = false;
    bool refuseLiveLogin = false;
    int answerDelayMs = 0; // every answer waits this long, one after another
    // With a value, answerDelayMs holds only the answers of connections of this kind.
    std::optional<ConnectionKind> answerDelayKind;
    int dropAfterPackets = 0; // each connection closes after receiving this many packets
    AcceptMode acceptMode = AcceptMode::Normal;
    std::optional<std::uint16_t> announcedLivePort; // what RES_LIVE_PORT says, if not the real one
    // REQ_LIVE_PORT is answered only once this is false again; the answers to other requests
    // (the channel list) go meanwhile.
    bool holdLivePort = false;
    std::uint16_t liveSetupResult = 1;
    std::uint16_t liveStartResult = 1;
    std::uint16_t liveFrameResult = 1;
    // Bit i: channel i's pictures have stopped. Its frame requests are answered at its pace
    // without a frame (result 0) while the channel's count runs on; the other channels,
    // keepalives and the connections go on as before. Clearing the bit sends frames again.
    std::uint32_t stalledChannels = 0;
    // REQ_LIVE_SETUP (REQ_LIVE_START) is answered only once this is false again. Live answers
    // go out in the order of their requests: one held keeps those after it waiting too.
    bool holdLiveSetup = false;
    bool holdLiveStart = false;
    // Live starts held by holdLiveStart that are answered all the same, oldest first; each
    // one answered counts down.
    int releaseHeldLiveStarts = 0;
    // A live connection's frame requests are answered only once its own live start has been
    // answered: one naming a setup asked after its login (and before the next live login);
    // earlier ones are dropped unanswered.
    bool framesOnlyAfterOwnStart = false;
    // The next this many live setups (live starts) are never answered, as by a DVR that
    // dropped them; each one left out counts down.
    int unansweredLiveSetups = 0;
    int unansweredLiveStarts = 0;
    // Connections of this kind (Any: every kind) stop reading what the client sends; they
    // read again once it is cleared. A connection is of no kind until its login is read.
    std::optional<ConnectionKind> stopReading;
    // With stopReading: read on until the first bytes of the next packet are in, then stop,
    // holding half a packet.
    bool stopMidPacket = false;
    // Receive buffer of the listening ports (0: the system's), so a client's sends to a DVR
    // that stops reading soon find its buffers full. Read when the ports open.
    int receiveBufferBytes = 0;
};

} // namespace sim
