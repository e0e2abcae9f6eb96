#pragma once

#include <QString>

#include <functional>

// Why a job threw: it ran out of memory, or the text of what it threw. Every
// owner tells the user from this, so the words are the same everywhere.
struct JobFailure {
    bool outOfMemory = false;
    QString message; // empty when out of memory: telling of it allocates nothing

    // The exception being handled, as a failure: call it inside a catch.
    static JobFailure ofCurrentException() noexcept;

    // "not enough memory", or the thrown text ("unknown error" when it had none).
    QString reason() const;
    // A sentence about what could not be done, `doing` being its infinitive
    // ("filter the events"): "Not enough memory to filter the events" or
    // "Couldn't filter the events: <message>".
    QString sentence(const QString& doing) const;

    bool operator==(const JobFailure&) const = default;
};

// Where a runner sends its jobs' failures, on the owner's thread. Every
// runner takes one when it is made: the owner shows it where the job's
// result would have shown, or, for a job whose result is an extra, logs it
// (`logFailure`).
using FailureSink = std::function<void(const JobFailure&)>;

// A sink that logs the failure's sentence (`JobFailure::sentence(doing)`)
// as a warning.
FailureSink logFailure(QString doing);
