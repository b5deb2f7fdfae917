#pragma once
// queryInterface for host-side objects that effects never reference-count: one table of the
// interfaces an object offers, answered the same way everywhere.
#include <pluginterfaces/base/funknown.h>

#include <initializer_list>

namespace Steinberg {

// One interface an object offers: its id and the face to hand out; a null face is not
// offered (for interfaces that depend on the object's state).
struct OfferedInterface {
    const FUID& iid;
    void* face;
};

// Any thread. Stores the face of the first entry whose id equals iid and answers kResultOk;
// otherwise stores null and answers kNoInterface; a null out-pointer gives kInvalidArgument.
// No reference is added.
inline tresult answerQueryInterface(const TUID iid, void** obj,
                                    std::initializer_list<OfferedInterface> offered) {
    if (obj == nullptr)
        return kInvalidArgument;
    for (const OfferedInterface& entry : offered) {
        if (entry.face != nullptr && FUnknownPrivate::iidEqual(iid, entry.iid)) {
            *obj = entry.face;
            return kResultOk;
        }
    }
    *obj = nullptr;
    return kNoInterface;
}

} // namespace Steinberg
