#pragma once

#include <QApplication>
#include <QString>

// The window's application object. An exception that reaches the event loop
// from an event handler, a timer or a slot would end the program and lose
// everything loaded. Each model names its own failures at its edges
// (Guard::run, the runners' failure sinks); this is the net under every
// other step: what escapes one is caught where Qt hands the event over,
// told in words, and the loop goes on with what the window had.
class GuardedApplication : public QApplication {
    Q_OBJECT

public:
    GuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

signals:
    // "Not enough memory to finish the last action", or "Couldn't finish the
    // last action: <what was thrown>". Emitted from the loop's next turn,
    // never inside the step that failed.
    void stepFailed(const QString& sentence);
};
