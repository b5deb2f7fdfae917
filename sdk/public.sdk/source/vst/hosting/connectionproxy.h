// ConnectionProxy: stands between two IConnectionPoints (component and controller) so that
// the host sees, and can cut, the link between them.
#pragma once

#include "base/source/fobject.h"
#include "pluginterfaces/vst/ivstmessage.h"

namespace Steinberg {
namespace Vst {

// The proxy wraps the source side. connect(destination) tells the source that it is connected
// to the proxy; messages the source sends to the proxy go on to the destination.
//
// Threads: connect/disconnect on the thread that sets the effect up and tears it down;
// notify is forwarded on whatever thread the source calls it from (effects send their
// component-controller messages from the main thread; the proxy adds no check of its own).
class ConnectionProxy : public FObject, public IConnectionPoint {
  public:
    explicit ConnectionProxy(IConnectionPoint* srcConnection);
    ~ConnectionProxy() override;

    // kResultFalse when already connected; the source's own result otherwise (on failure the
    // proxy stays unconnected).
    tresult PLUGIN_API connect(IConnectionPoint* other) override;
    tresult PLUGIN_API disconnect(IConnectionPoint* other) override;
    // Forwards to the destination; kResultFalse when not connected.
    tresult PLUGIN_API notify(IMessage* message) override;

    // Cuts the current link, if any. True when there was one.
    bool disconnect();

    OBJ_METHODS(ConnectionProxy, FObject)
    REFCOUNT_METHODS(FObject)
    DEF_INTERFACES_1(IConnectionPoint, FObject)

  protected:
    IPtr<IConnectionPoint> srcConnection;
    IPtr<IConnectionPoint> dstConnection;
};

} // namespace Vst
} // namespace Steinberg
