/*
 * Gives the current time from one replaceable source, or from the system clock while none is set.
 */
#include "app/Relogio.h"

#include <atomic>

namespace {

std::atomic<QDateTime (*)()> g_fonte{nullptr};

} // namespace

namespace Relogio {

QDateTime agora()
{
    // Loaded once, so the test and the call use the same source even if definir() runs in between.
    QDateTime (*f)() = g_fonte.load(std::memory_order_acquire);
    return f ? f() : QDateTime::currentDateTime();
}

QDate hoje()
{
    return agora().date();
}

qint64 agoraMs()
{
    QDateTime (*f)() = g_fonte.load(std::memory_order_acquire);
    return f ? f().toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
}

void definir(QDateTime (*fonte)())
{
    g_fonte.store(fonte, std::memory_order_release);
}

} // namespace Relogio
