#pragma once

#include <Poco/Observer.h>

namespace Tivor {

// Binds one member function of one object to one notification class N, leaving out the
// subclasses of N listed in Excluded. Two observers with the same object and member function
// are equal whatever they exclude, so removeObserver finds a registered one with a freshly
// built copy.
template <class Target, class N, class... Excluded>
class AdvancedObserver : public Poco::Observer<Target, N> {
public:
    using Base = Poco::Observer<Target, N>;
    using Callback = typename Base::Callback;

    AdvancedObserver(Target& object, Callback method)
        : Base(object, method)
    {
    }
    AdvancedObserver(const AdvancedObserver& other) = default;
    ~AdvancedObserver() override = default;

    // The base holds its lock while the member function runs: a notification this observer
    // does not take is dropped before that, so it never waits for one being handled (an event
    // being stored, for instance).
    void notify(Poco::Notification* notification) const override
    {
        if (dynamic_cast<N*>(notification) == nullptr ||
            (... || (dynamic_cast<Excluded*>(notification) != nullptr)))
            return;
        Base::notify(notification);
    }

    Poco::AbstractObserver* clone() const override { return new AdvancedObserver(*this); }
};

} // namespace Tivor
