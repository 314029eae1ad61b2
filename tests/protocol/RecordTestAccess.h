#pragma once

#include "protocol/DvrConnectInfo.h"

#include <chrono>
#include <mutex>

// The record's test hooks, reached as its friend.
struct DvrConnectInfoTestAccess
{
    // How long a live setup/start exchange may wait for an answer before the next one goes:
    // long where a test holds an answer back on purpose, short where the DVR leaves one out.
    static void SetLiveExchangeTimeout(_DVR_CONNECT_INFO& record, std::chrono::milliseconds timeout)
    {
        std::lock_guard lock(record.m_linkMutex);
        record.m_liveExchangeTimeout = timeout;
        record.m_liveTurn.notify_all();
    }
};
