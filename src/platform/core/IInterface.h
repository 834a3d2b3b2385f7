// Base of every object a Variant can hold by reference (varUnknown,
// varDispatch): the ADO layer's Recordsets, Connections and so on. Sharing is
// spelt std::shared_ptr<IInterface>; interface queries are dynamic casts.
#pragma once

namespace core {

class IInterface {
public:
    virtual ~IInterface() = default;

protected:
    IInterface() = default;
    IInterface(const IInterface&) = default;
    IInterface& operator=(const IInterface&) = default;
};

}  // namespace core
