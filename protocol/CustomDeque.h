#pragma once

#include <deque>
#include <mutex>

// An unbounded first-in-first-out queue of records copied by value. Each operation holds the
// queue's mutex only while it runs, so producers and consumers on different threads meet
// nowhere else.
template <typename T> class CCustomDeque
{
public:
    CCustomDeque() = default;
    virtual ~CCustomDeque() { Clear(); }
    CCustomDeque(const CCustomDeque&) = delete;
    CCustomDeque& operator=(const CCustomDeque&) = delete;

    // Appends a copy at the back; true when the queue grew by exactly one record.
    virtual bool Push(T& record)
    {
        std::lock_guard lock(m_mutex);
        const auto before = m_records.size();
        m_records.push_back(record);
        return m_records.size() == before + 1;
    }

    // Moves the front record into the caller's; false (and the caller's record untouched)
    // when the queue is empty.
    virtual bool Pop(T& record)
    {
        std::lock_guard lock(m_mutex);
        if (m_records.empty())
            return false;
        record = m_records.front();
        m_records.pop_front();
        return true;
    }

    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_records.clear();
    }

    std::size_t Size() const
    {
        std::lock_guard lock(m_mutex);
        return m_records.size();
    }

private:
    std::deque<T> m_records;
    mutable std::mutex m_mutex;
};
