#pragma once

#include "ConditionCheckerModule/clients/ServiceBinding.h"

namespace qev::clients {

/// The binding layer of a client that subscribes its fields: every field of Rows::Fields is
/// subscribed with a cache of one sample once a proxy exists, and each sample the platform
/// signals is validated, converted record by record (Derived::mapToInternal) and handed to the
/// field's update operation of the base, which passes changed content to the consumer.
///
/// Threads: `subscribeToFields` runs on the find-service thread, `unsubscribeToFields` on the
/// condition checker's thread (from stop), `receive` on the platform's event thread. All hold
/// the proxy mutex, so one client converts one sample at a time; the scratch vectors are used
/// only under it.
template <class Derived, class Rows>
class SubscribingServiceBinding : public ServiceBinding<Derived, Rows> {
public:
    /// Subscribes every field that is not subscribed; each field on its own, so that one that
    /// fails leaves the later ones subscribed. Catches and logs what it meets.
    void subscribeToFields() override;
    /// Unsubscribes every field that is subscribed or pending; stops at the first that fails,
    /// which is caught and logged.
    void unsubscribeToFields() override;

protected:
    /// The reception of one field (received<Field> of the derived binding). Only a failure to
    /// lock the proxy mutex leaves it; every discard is logged once.
    template <class Field>
    void receive();

private:
    friend class ServiceBinding<Derived, Rows>;

    void connectFields() { this->subscribeToFields(); }
    void disconnectFields() { this->unsubscribeToFields(); }
    // A dropped proxy takes its subscriptions with it.
    void proxyDroppedLocked() {}
    void warn(const char* text);

    /// One vector of records per field, empty between receptions; its capacity is kept.
    typename Rows::Fields::Scratch scratch_;
};

}  // namespace qev::clients
