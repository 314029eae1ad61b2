#pragma once

#include "BuiltInLogins.h"
#include "Payloads.h"

#include <QString>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class CCommandManager;
class CEventNotifyManager;
class CLiveManager;
class IDvrOwner;
class IFrameSink;

// The per-DVR record: login texts, address and ports, the DVR information block, 16 channel
// names, 16 channel flag words, 16 live viewer slots and the three connections, which it owns.
//
// Threads: the command, event and live connections' receive threads and the owner's thread
// share it. Values that cross threads are atomic; the names and the information block are
// under m_infoMutex; the viewer slots, together with the lifetime of the live connection, are
// under m_linkMutex, which nobody holds while waiting for a thread or a socket. The record
// outlives the receive threads of its connections: DestroyConnections (also run by the
// destructor) waits for all of them, and for a live connection's thread let go during its live
// setup exchange, whether it waits for its turn or for answers owed, or sends the setup or the
// start (a teardown ends the waits, and closing the command connection the sends). A record is
// started once and torn down once; nothing of a torn-down link is left in it (no send is
// counted), and it is never started again.
class _DVR_CONNECT_INFO
{
public:
    // Texts in the locale's 8-bit encoding on the wire. The built-in live and event logins
    // come from ini/settings.ini ("LIVE LOGIN" / "EVENT LOGIN", "ACCOUNT" / "PASSWORD"), with
    // the DVRs' factory accounts where a value is missing.
    _DVR_CONNECT_INFO(IDvrOwner* owner, const QString& account, const QString& password,
                      const QString& address, int port);
    // With the built-in logins given instead of read (a caller making many records at once).
    _DVR_CONNECT_INFO(IDvrOwner* owner, const QString& account, const QString& password,
                      const QString& address, int port, const protocol::BuiltInLogin& live,
                      const protocol::BuiltInLogin& event);
    ~_DVR_CONNECT_INFO();
    _DVR_CONNECT_INFO(const _DVR_CONNECT_INFO&) = delete;
    _DVR_CONNECT_INFO& operator=(const _DVR_CONNECT_INFO&) = delete;

    // Creates and opens the command connection. False, with nothing started, when the port is
    // 0, the address, account or password is empty, the record has a command connection
    // already or has been torn down (a record is started once: a DVR is connected again with
    // a new record), or a text does not fit its field (one trace line names the field).
    bool StartCommandConnection();

    // Closes and deletes the live, event and command connections, in that order, after
    // clearing the owner and the logged-in flag. Waits for their receive threads (serving
    // calls sent to the UI thread while it waits), so it is called from the owner's thread.
    void DestroyConnections();

    // Attaches a viewer to a channel (0 to 15) and makes sure the live connection runs.
    void OpenLiveChannel(int channel, IFrameSink* viewer);
    // Detaches the channel's viewer; closes the live connection when no channel is left.
    void CloseLiveChannel(int channel);
    // Viewers are attached but no live connection serves them: it failed, could not open
    // because the live port was unknown, or went when another channel closed after it failed.
    bool HasDeadLiveConnection() const;
    // Starts a new connection for the attached viewers in place of such a one, when the live
    // port is known. True when a new connection was started. Called by the owner's
    // reconnection tick and by the command connection's receive thread when the live port
    // arrives; it waits for nothing of the UI thread.
    bool ReplaceDeadLiveConnection();
    IFrameSink* Viewer(int channel) const;

    // The channel's name; "" for an index outside 0 to 15.
    QString GetChannelName(int channel) const;
    // The channel's state number 0 to 7 from its flag word.
    int ChannelImageNumber(int channel) const;
    std::uint32_t ChannelFlags(int channel) const;
    void AddChannelFlags(int channel, std::uint32_t bits);
    void RemoveChannelFlags(int channel, std::uint32_t bits);
    // Number of name entries of the last channel list, at most 16.
    int ChannelCount() const;
    protocol::DvrInfoBlock InfoBlock() const;
    // Copies the block and the names and ORs the flags of a channel list into the record.
    void ApplyChannelInfo(const protocol::ChannelInfo& info);

    IDvrOwner* Owner() const { return m_owner.load(); }
    // The owner starts tearing the record down: from now on it counts as gone, and a failing
    // connection no longer reports it lost.
    void DetachOwner() { m_owner = nullptr; }
    // Unique for the life of the process, so a pointer that was freed and handed out again
    // for a new record is not taken for the old one.
    std::uint64_t Serial() const { return m_serial; }
    // Teardown claim: takes the owner away and, if this thread got it, tells it the DVR is
    // lost. So the owner hears of it once, whichever connection fails first.
    void NotifyLost();

    const protocol::LoginText& Account() const { return m_account; }
    const protocol::LoginText& Password() const { return m_password; }
    const protocol::LoginText& LiveLoginAccount() const { return m_liveAccount; }
    const protocol::LoginText& LiveLoginPassword() const { return m_livePassword; }
    const protocol::LoginText& EventLoginAccount() const { return m_eventAccount; }
    const protocol::LoginText& EventLoginPassword() const { return m_eventPassword; }
    const protocol::AddressText& Address() const { return m_address; }
    int Port() const { return m_port; }
    QString AddressText() const { return m_addressText; }
    QString DvrName() const;
    void SetDvrName(const QString& name);

    int LivePort() const { return m_livePort.load(); }
    void SetLivePort(int port) { m_livePort = port; }
    std::uint32_t LinkKey() const { return m_linkKey.load(); }
    void SetLinkKey(std::uint32_t key) { m_linkKey = key; }
    bool IsLoggedIn() const { return m_loggedIn.load(); }
    void SetLoggedIn(bool loggedIn) { m_loggedIn = loggedIn; }

    CCommandManager* Command() const { return m_command.load(); }
    CEventNotifyManager* Event() const { return m_event.load(); }
    CLiveManager* Live() const { return m_live.load(); }
    // Stores the event connection unless the record has one; false (and nothing stored) then.
    bool AttachEventConnection(CEventNotifyManager* connection);
    // Stores a command connection the caller made (StartCommandConnection makes its own).
    void AttachCommandConnection(CCommandManager* connection) { m_command = connection; }

    // Live connection's frame handler: hands one frame of a channel to its viewer, with the
    // channel's state number, under the link mutex. False when no viewer is attached.
    bool DeliverFrame(int channel, const std::uint8_t* frame, std::uint32_t length);
    // The live setup, asked for by a live connection after its login and sent on the command
    // connection; its answers do not name a live connection. So one setup/start exchange is
    // under way per record at a time, and each answer belongs to it: a connection that asks
    // while another's exchange waits for its answers waits its turn, until that exchange has
    // had its start answer (or a refused setup), or kLiveExchangeTimeout has passed without
    // the answer it waited for. Normally a record has one live connection and nobody waits; a
    // wait comes only after a viewer closed during its exchange.
    //
    // An exchange given up that way may still be answered late. Answers come in the order of
    // the requests on the one command line, so the record keeps the answers given-up exchanges
    // still owe and drops that many before the next exchange takes one as its own; an owed
    // answer overtaken by an answer to a later request was left out and is owed no longer. A
    // setup answer dropped so may have been the new exchange's own (the given-up one's was
    // left out): when nothing follows it for the timeout, the new exchange takes it. A DVR that
    // answered the given-up setup later than that answers the new one about as late, so the wait
    // is then half as long again as the dropped answer took. With answers owed and none dropped,
    // the live thread waits at most twice the timeout, then goes back to its socket; the
    // exchange stays under way and the next asker gives it up as usual.
    static constexpr std::chrono::seconds kLiveExchangeTimeout{5};
    // BeginLiveSetup, on the live thread before anything may let it go, counts the setup and
    // tells whether to go on; false (nothing counted) when the asker is no longer the record's
    // live connection (it is closing), there is no command connection or the record is torn
    // down. RunLiveSetup then waits for its turn and sends the setup unless the asker has gone
    // meanwhile; while an answer it gets may be a given-up exchange's it waits on as above. It
    // uncounts the setup when it returns, also when a send throws; the command connection stays
    // alive until then, and the record may go the moment it returns.
    bool BeginLiveSetup(std::uint64_t liveSerial);
    void RunLiveSetup(std::uint64_t liveSerial);
    // Command connection, on a live setup answer: true when the live start is to be sent, i.e.
    // the answer is accepted and the exchange under way waited for it. A refused one ends that
    // exchange; one no exchange waits for changes nothing.
    bool OnLiveSetupAnswer(bool accepted, std::uint32_t setupValue);
    // On a live start answer: the exchange is over, and when the stream was started its live
    // connection requests its first frame, if it is still the record's and has not had one. A
    // connection that has gone gets nothing, and no connection gets a second flow of requests.
    void OnLiveStartAnswer(bool started);
    // An exchange waits for the DVR's answers.
    bool LiveExchangePending() const;
    // Live setups counted by BeginLiveSetup whose RunLiveSetup has not returned; a connection
    // that asked may have gone meanwhile, so the command connection is deleted only once none
    // is left.
    int LiveSetupsSending() const;
    // First frame requests being sent on a live connection now, outside the link mutex.
    int LiveFrameRequestsSending() const;

private:
    void CloseEventConnection();
    CLiveManager* MakeLiveConnection(std::uint32_t mask);
    // Channels with a viewer attached; under m_linkMutex.
    std::uint32_t AttachedMaskLocked() const;
    // Closes a live connection that has left m_live and deletes it once no frame request
    // sent outside the link mutex still uses it.
    void DisposeLiveConnection(CLiveManager* live);
    // The live connection with this serial is the record's; under m_linkMutex.
    bool IsLiveConnectionLocked(std::uint64_t liveSerial) const;
    enum class LiveAnswer
    {
        Setup,
        Start
    };
    // An answer of this kind is the next one a given-up exchange still owes; taken off then,
    // and its request's send time returned. Under m_linkMutex.
    std::optional<std::chrono::steady_clock::time_point> TakeOwedAnswerLocked(LiveAnswer kind);

    std::atomic<IDvrOwner*> m_owner;
    std::array<std::atomic<std::uint32_t>, protocol::kMaxChannels> m_channelFlags{};
    std::array<IFrameSink*, protocol::kMaxChannels> m_viewers{}; // under m_linkMutex
    protocol::LoginText m_account{};
    protocol::LoginText m_password{};
    protocol::LoginText m_liveAccount{};
    protocol::LoginText m_livePassword{};
    protocol::LoginText m_eventAccount{};
    protocol::LoginText m_eventPassword{};
    protocol::DvrInfoBlock m_infoBlock{};                       // under m_infoMutex
    std::array<QString, protocol::kMaxChannels> m_channelNames; // under m_infoMutex
    protocol::AddressText m_address{};
    int m_port = 0;
    std::atomic<int> m_livePort{0};
    std::atomic<bool> m_loggedIn{false};
    std::atomic<std::uint32_t> m_linkKey{0};
    QString m_addressText;
    QString m_dvrName; // under m_infoMutex
    std::atomic<CCommandManager*> m_command{nullptr};
    std::atomic<CLiveManager*> m_live{nullptr};
    std::atomic<CEventNotifyManager*> m_event{nullptr};
    // Live connections that frame requests are being sent on outside the link mutex, one
    // entry per send in progress; under m_linkMutex.
    std::vector<CLiveManager*> m_liveSending;
    int m_setupsSending = 0; // under m_linkMutex
    bool m_torndown = false; // under m_linkMutex
    // The live setup/start exchange under way, under m_linkMutex: the serial of the live
    // connection that asked (0: none), whether its setup was answered, since when it waits
    // for the answer it waits for, and when the request it waits on went.
    struct LiveExchange
    {
        std::uint64_t liveSerial = 0;
        bool awaitingStart = false;
        std::chrono::steady_clock::time_point since;
        std::chrono::steady_clock::time_point requestSent;
        // The last setup answer dropped as a given-up exchange's while this one waited for its
        // own: whether it was accepted, and its setup value; since is when it came, and
        // droppedAfter how long after its request.
        std::optional<std::pair<bool, std::uint32_t>> droppedSetup;
        std::chrono::steady_clock::duration droppedAfter{};
    };
    LiveExchange m_exchange;
    // An answer owed to an exchange given up, and when its request went.
    struct OwedAnswer
    {
        LiveAnswer kind;
        std::chrono::steady_clock::time_point requestSent;
    };
    // In the order of their requests; under m_linkMutex.
    std::deque<OwedAnswer> m_owedAnswers;
    // kLiveExchangeTimeout; tests change it (DvrConnectInfoTestAccess). Under m_linkMutex.
    std::chrono::milliseconds m_liveExchangeTimeout{kLiveExchangeTimeout};
    // An exchange ended, a live connection left the record or the record was torn down.
    std::condition_variable m_liveTurn;
    const std::uint64_t m_serial;

    QString m_unfitFields; // texts that did not fit their fields, named for the trace
    mutable std::mutex m_infoMutex;
    mutable std::mutex m_linkMutex;

    // Tests reach the exchange timeout through it; it is defined by the tests only.
    friend struct DvrConnectInfoTestAccess;
};
