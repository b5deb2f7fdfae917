// ConnectionProxy between two connection points: delivery, refusal and cutting the link.
#include "public.sdk/source/vst/hosting/connectionproxy.h"

#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <gtest/gtest.h>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// A connection point that records what reaches it.
class RecordingPoint : public IConnectionPoint {
  public:
    // The answer connect() gives. A test sets it to kResultFalse to play a source that refuses the
    // link.
    tresult connectResult = kResultTrue;
    IConnectionPoint* connectedTo = nullptr;
    int disconnects = 0;
    std::vector<std::string> received;

    tresult PLUGIN_API connect(IConnectionPoint* other) override {
        // A refusal leaves connectedTo as it was, so it stays null in a point that was never
        // linked. The raw pointer adds no reference: the peer must outlive the link.
        if (connectResult == kResultTrue)
            connectedTo = other;
        return connectResult;
    }
    tresult PLUGIN_API disconnect(IConnectionPoint* other) override {
        // The link must be cut with the same object it was made with; for the source that is the
        // proxy, not the destination.
        EXPECT_EQ(other, connectedTo);
        connectedTo = nullptr;
        ++disconnects;
        return kResultTrue;
    }
    tresult PLUGIN_API notify(IMessage* message) override {
        received.emplace_back(message->getMessageID());
        return kResultOk;
    }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    // Fixed counts, because the points are members or locals of a test and releasing a reference
    // must not delete them.
    uint32 PLUGIN_API addRef() override { return 1000; }
    uint32 PLUGIN_API release() override { return 1000; }
};

class ConnectionProxyTest : public ::testing::Test {
  protected:
    // Sends through whatever connect() stored, so the message takes the route the source was
    // given. The null check ends only this helper, not the calling test.
    void sendFromSource(const char* id) {
        auto message = owned(new HostMessage);
        message->setMessageID(id);
        ASSERT_NE(source.connectedTo, nullptr);
        source.connectedTo->notify(message);
    }

    RecordingPoint source;
    RecordingPoint destination;
    // Declared after both points, so it is destroyed before them and never outlives the objects it
    // links.
    IPtr<ConnectionProxy> proxy = owned(new ConnectionProxy(&source));
};

TEST_F(ConnectionProxyTest, SourceTalksToTheDestinationThroughTheProxy) {
    ASSERT_EQ(proxy->connect(&destination), kResultTrue);
    EXPECT_EQ(source.connectedTo, proxy.get()) << "the source sees the proxy, not the peer";
    sendFromSource("Hello");
    sendFromSource("Again");
    EXPECT_EQ(destination.received, (std::vector<std::string>{"Hello", "Again"}));
}

TEST_F(ConnectionProxyTest, SecondConnectIsRefused) {
    RecordingPoint other;
    ASSERT_EQ(proxy->connect(&destination), kResultTrue);
    EXPECT_EQ(proxy->connect(&other), kResultFalse);
    sendFromSource("Still");
    EXPECT_EQ(destination.received.size(), 1u);
    EXPECT_TRUE(other.received.empty());
    EXPECT_EQ(proxy->connect(nullptr), kInvalidArgument);
}

TEST_F(ConnectionProxyTest, SourceRefusingLeavesTheProxyUnconnected) {
    // Set before connect(), which asks the source first-hand: its refusal must come back to the
    // caller and leave nothing to notify or disconnect.
    source.connectResult = kResultFalse;
    EXPECT_EQ(proxy->connect(&destination), kResultFalse);
    auto message = owned(new HostMessage);
    EXPECT_EQ(proxy->notify(message), kResultFalse);
    EXPECT_FALSE(proxy->disconnect());
}

TEST_F(ConnectionProxyTest, DisconnectCutsBothSides) {
    ASSERT_EQ(proxy->connect(&destination), kResultTrue);
    RecordingPoint stranger;
    // Naming a point that is not the peer is refused and must leave the link up; the disconnect()
    // that follows still finds something to cut.
    EXPECT_EQ(proxy->disconnect(&stranger), kInvalidArgument);
    EXPECT_TRUE(proxy->disconnect());
    EXPECT_EQ(source.disconnects, 1);
    EXPECT_EQ(source.connectedTo, nullptr);
    auto message = owned(new HostMessage);
    EXPECT_EQ(proxy->notify(message), kResultFalse);
    EXPECT_TRUE(destination.received.empty());
    EXPECT_FALSE(proxy->disconnect()) << "nothing left to cut";
}

} // namespace
