#pragma once

#include <Poco/AbstractDelegate.h>

#include <atomic>

namespace Tivor {

// A member-function delegate that lets several threads run its receiver at once.
// Poco::Delegate holds a mutex of its own for the whole call, so a second thread whose
// change reaches the receiver while a first thread is still inside it would wait for that
// call to end. A receiver whose call waits for another thread that writes configuration (the
// product rules, a reload that waits for the checkpoint writer) must let that writer through.
// The receiver must outlive every notification that has started.
template <class TObj, class TArgs>
class ConcurrentDelegate : public Poco::AbstractDelegate<TArgs> {
public:
    using NotifyMethod = void (TObj::*)(TArgs&);

    ConcurrentDelegate(TObj* object, NotifyMethod method) : _object(object), _method(method) {}
    ConcurrentDelegate(const ConcurrentDelegate& other)
        : Poco::AbstractDelegate<TArgs>(other), _object(other._object.load()), _method(other._method)
    {
    }
    ConcurrentDelegate& operator=(const ConcurrentDelegate&) = delete;

    bool notify(const void* /*sender*/, TArgs& arguments) override
    {
        TObj* object = _object.load();
        if (object == nullptr)
            return false;
        (object->*_method)(arguments);
        return true;
    }

    bool equals(const Poco::AbstractDelegate<TArgs>& other) const override
    {
        const auto* that = dynamic_cast<const ConcurrentDelegate*>(other.unwrap());
        return that != nullptr && that->_object.load() == _object.load() && that->_method == _method;
    }

    Poco::AbstractDelegate<TArgs>* clone() const override { return new ConcurrentDelegate(*this); }

    void disable() override { _object.store(nullptr); }

private:
    std::atomic<TObj*> _object;
    NotifyMethod _method;
};

} // namespace Tivor
