#pragma once

#include <QString>
#include <deque>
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

MsgResult ShowMessage(QWidget* parent, const QString& text, MsgButtons buttons = MsgButtons::Ok,
                      MsgIcon icon = MsgIcon::None);

// Returns the chosen path, or an empty string when the user cancels.
QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                        const QString& filter);

// While one lives, no dialog is shown: messages are recorded and answered from the queue
// (Ok for an Ok box and Yes for a Yes/No box when the queue is empty); open-file requests
// are answered from their queue (cancel when it is empty). UI thread only.
class DialogScript
{
public:
    struct Message
    {
        QString text;
        MsgButtons buttons;
        MsgIcon icon;
    };
    struct FileRequest
    {
        QString caption;
        QString directory;
        QString filter;
    };

    DialogScript();
    ~DialogScript();
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    void AnswerMessage(MsgResult answer) { m_messageAnswers.push_back(answer); }
    void AnswerOpenFile(const QString& path) { m_fileAnswers.push_back(path); }

    const std::vector<Message>& Messages() const { return m_messages; }
    const std::vector<FileRequest>& FileRequests() const { return m_fileRequests; }

private:
    friend MsgResult ShowMessage(QWidget*, const QString&, MsgButtons, MsgIcon);
    friend QString GetOpenFileName(QWidget*, const QString&, const QString&, const QString&);

    std::deque<MsgResult> m_messageAnswers;
    std::deque<QString> m_fileAnswers;
    std::vector<Message> m_messages;
    std::vector<FileRequest> m_fileRequests;
    DialogScript* m_previous;
};

} // namespace platform
