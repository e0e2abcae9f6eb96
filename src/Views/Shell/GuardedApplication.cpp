/*
 * Runs each event delivery inside Guard::run, so an exception from a handler is logged and queued
 * as stepFailed instead of leaving notify().
 */
#include "Shell/GuardedApplication.h"

#include "Support/Guard.h"

#include <QDebug>
#include <QMetaObject>

GuardedApplication::GuardedApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{ }

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    // Stays false if the delivery throws, so the event counts as unhandled.
    bool handled = false;
    Guard::run([&] { handled = QApplication::notify(receiver, event); },
        [this](const JobFailure& failure) {
            const QString sentence = failure.sentence(QStringLiteral("finish the last action"));
            qWarning().noquote() << sentence;
            QMetaObject::invokeMethod(
                this, [this, sentence] { emit stepFailed(sentence); }, Qt::QueuedConnection);
        });
    return handled;
}
