/*
 * Debounces filter requests: schedule() only arms the timer, and when it fires start() reads the
 * inputs and either publishes the events directly or hands the matching to m_pass.
 */
#include "Store/FilterRunner.h"

#include "Store/CaptureLoader.h"

#include <utility>

FilterRunner::FilterRunner(std::function<Inputs()> inputs, const UserResolver& users, QObject* parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
    , m_users(users)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &FilterRunner::start);
}

void FilterRunner::schedule(int delayMs)
{
    // Cancelled now rather than when the timer fires, so a pass over older inputs is not left
    // running through the delay.
    m_pass.cancel();
    m_timer.start(delayMs);
}

void FilterRunner::cancel()
{
    m_timer.stop();
    m_pass.cancel();
}

void FilterRunner::start()
{
    Inputs inputs = m_inputs();
    // An inactive filter publishes the events themselves before start() returns, with no job.
    if (!inputs.filter.isActive()) {
        m_pass.cancel();
        emit matched(inputs.events);
        return;
    }
    m_pass.start(
        [inputs = std::move(inputs), &users = m_users](
            const CancelToken& token) -> std::optional<EventListPtr> {
            EventListPtr list = CaptureLoader::filter(
                inputs.events, inputs.filter, *inputs.processIDs, users, token.flag());
            if (!list)
                return std::nullopt;
            return list;
        },
        [this](EventListPtr list) { emit matched(list); });
}
