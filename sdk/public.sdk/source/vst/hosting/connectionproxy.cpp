/*
 * Relays messages one way, from the wrapped source to the destination given to connect. A set
 * dstConnection is what marks the proxy as connected: connect, notify and both disconnect methods
 * go by it.
 */
#include "public.sdk/source/vst/hosting/connectionproxy.h"

namespace Steinberg {
namespace Vst {

ConnectionProxy::ConnectionProxy(IConnectionPoint* srcConnection) : srcConnection(srcConnection) {}

ConnectionProxy::~ConnectionProxy() = default;

tresult PLUGIN_API ConnectionProxy::connect(IConnectionPoint* other) {
    if (!other)
        return kInvalidArgument;
    if (dstConnection)
        return kResultFalse;
    if (!srcConnection)
        return kResultFalse;
    // Set before the source is told, so a message it sends from inside its own connect call
    // already has a destination; undone below if the source refuses.
    dstConnection = other;
    const tresult result = srcConnection->connect(this);
    if (result != kResultTrue)
        dstConnection = nullptr;
    return result;
}

tresult PLUGIN_API ConnectionProxy::disconnect(IConnectionPoint* other) {
    // Only the current destination can be cut off, so a second disconnect gets kInvalidArgument.
    if (!other || other != dstConnection.get())
        return kInvalidArgument;
    if (srcConnection)
        srcConnection->disconnect(this);
    dstConnection = nullptr;
    return kResultTrue;
}

tresult PLUGIN_API ConnectionProxy::notify(IMessage* message) {
    if (!dstConnection)
        return kResultFalse;
    return dstConnection->notify(message);
}

bool ConnectionProxy::disconnect() {
    if (!dstConnection)
        return false;
    return disconnect(dstConnection.get()) == kResultTrue;
}

} // namespace Vst
} // namespace Steinberg
