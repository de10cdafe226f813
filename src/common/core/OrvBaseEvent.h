// The reference-counted event that event-thread queues carry.
//
// Ownership: created with a reference count of 1, which the producer hands to
// the queue by posting; the consuming loop releases it after handling (the
// last release deletes the event through its virtual destructor).
//
// Threading: one thread at a time touches an event (its producer, then its
// consumer); the reference count itself is atomic.
#pragma once

#include <cstdint>
#include <string>

#include <Poco/RefCountedObject.h>

namespace orv {

class BaseEvent : public Poco::RefCountedObject {
public:
    BaseEvent() = default;
    BaseEvent(const BaseEvent&) = delete;
    BaseEvent& operator=(const BaseEvent&) = delete;

    /// The event's name for log lines; empty here.
    virtual std::string name() const { return std::string(); }
    /// The event's integer code; 0 here.
    virtual int type() const { return 0; }

    /// Set by the consuming loop: the queue held an event when it began to wait.
    bool queueWasBusy = false;
    /// Set by the consuming loop: events still queued after this one was taken.
    int64_t queuedBehind = 0;

protected:
    /// Only release() deletes an event.
    ~BaseEvent() override = default;
};

}  // namespace orv
