#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

class QWidget;

namespace platform {

// Modal message boxes and the open-file dialog. Every one the program shows goes through
// here, so tests can answer them through a DialogScript.

enum class MsgButtons
{
    Ok,
    YesNo
};
enum class MsgIcon
{
    None,
    Information,
    Exclamation,
    Warning,
    Question,
    Error
};
enum class MsgResult
{
    Ok,
    Yes,
    No
};

// Title of every message box: the application's name.
inline constexpr const char* kMessageTitle = "TeskEMap";

// Inside a function sent from another thread (InServedCall) no box is shown there: that thread
// would wait on the operator, and the box's nested event loop would run teardowns in the middle
// of the served operation. An Ok box is then posted to be shown once the call is over (and
// dropped if its parent has gone meanwhile), answering Ok at once; a Yes/No box answers No
// with a trace line.
// The box's title is the application's name unless the caller names another.
MsgResult ShowMessage(QWidget* parent, const QString& text, MsgButtons buttons = MsgButtons::Ok,
                      MsgIcon icon = MsgIcon::None, const QString& title = QString());

// Returns the chosen path, or an empty string when the user cancels. A name typed without an
// extension gets defaultSuffix, when one is given.
QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                        const QString& filter, const QString& defaultSuffix = QString());

// While one lives, no dialog is shown: messages are recorded and answered from the queue
// (Ok for an Ok box and Yes for a Yes/No box when the queue is empty); open-file requests
// are answered from their queue (cancel when it is empty). UI thread only.
//
// With SetNestedLoop each answer is given only after an event loop has run for that long, as
// a real box runs one: posted calls and sent calls are served in the middle of the operation
// that asked, so tests meet the re-entrancy a real box brings.
class DialogScript
{
public:
    struct Message
    {
        QString text;
        MsgButtons buttons;
        MsgIcon icon;
        QString title;
    };
    struct FileRequest
    {
        QString caption;
        QString directory;
        QString filter;
        QString defaultSuffix;
    };

    DialogScript();
    ~DialogScript();
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    void AnswerMessage(MsgResult answer) { m_messageAnswers.push_back(answer); }
    void AnswerOpenFile(const QString& path) { m_fileAnswers.push_back(path); }
    void SetNestedLoop(std::chrono::milliseconds duration) { m_nestedLoop = duration; }
    // Runs while a box or file dialog is up, before it is answered: what the operator's
    // delay lets happen meanwhile.
    void WhileShown(std::function<void()> fn) { m_whileShown = std::move(fn); }
    std::uint64_t Serial() const { return m_serial; }

    const std::vector<Message>& Messages() const { return m_messages; }
    const std::vector<FileRequest>& FileRequests() const { return m_fileRequests; }

private:
    friend MsgResult ShowMessage(QWidget*, const QString&, MsgButtons, MsgIcon, const QString&);
    friend QString GetOpenFileName(QWidget*, const QString&, const QString&, const QString&, const QString&);

    std::deque<MsgResult> m_messageAnswers;
    std::deque<QString> m_fileAnswers;
    std::vector<Message> m_messages;
    std::vector<FileRequest> m_fileRequests;
    std::chrono::milliseconds m_nestedLoop{0};
    std::function<void()> m_whileShown;
    DialogScript* m_previous;
    // Tells this script from a later one that happens to live at the same address.
    std::uint64_t m_serial;
};

} // namespace platform
