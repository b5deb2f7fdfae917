// The host-side objects every effect talks to: host application, component handler, run loop.
#include "hosting/vst3_component_holder.h"
#include "hosting/vst3_host_app.h"
#include "hosting/vst3_plugin.h"
#include "log_capture.h"
#include "plugin_test_peer.h"

#include "filter/vst3_audio_data.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstcontextmenu.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Keeps Qt's event loop turning until `done` or a generous deadline.
// createInstance takes non-const ids, as the interface declares them.
struct MutableId {
    // Copies the id into an array of its own, since the interfaces' iid constants are const. A
    // MutableId made as a temporary in a call lives until the end of that full expression, so its
    // bytes may be read during the call but not kept.
    explicit MutableId(const FUID& id) { id.toTUID(bytes); }
    TUID bytes;
};

// Checks the predicate before each turn of at most 10 ms and once more after the loop, so a
// condition met in the last turn still counts as success. The predicate therefore runs several
// times and must not change what it checks.
template <typename Predicate> bool processEventsUntil(Predicate done, int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// ---- VST3HostApp ---------------------------------------------------------------------------

TEST(HostApp, CreateHostAppReplacesTheContext) {
    ASSERT_NE(hostApp, nullptr);
    // Kept for its address alone; it must not be dereferenced once the context is replaced. The
    // two addresses are sure to differ only if the new context is built while the old one still
    // exists, as freed memory could be handed out again.
    VST3HostApp* before = hostApp.get();
    createHostApp();
    EXPECT_NE(hostApp.get(), nullptr);
    EXPECT_NE(hostApp.get(), before);
}

struct InterfaceCase {
    const char* name;
    // A reference, not a copy: it binds to the interfaces' static ids, which outlive the table.
    const FUID& iid;
    bool supported;
};

TEST(HostApp, SupportsExactlyTheFourInterfaces) {
    // The refused rows include IHostApplication and FUnknown, which the app itself answers in
    // queryInterface. The question here is which interfaces of a plug-in the host makes use of,
    // not which ones the host object implements.
    const InterfaceCase cases[] = {
        {"IComponent", IComponent::iid, true},
        {"IAudioProcessor", IAudioProcessor::iid, true},
        {"IEditController", IEditController::iid, true},
        {"IConnectionPoint", IConnectionPoint::iid, true},
        {"IUnitInfo", IUnitInfo::iid, false},
        {"IEditController2", IEditController2::iid, false},
        {"IHostApplication", IHostApplication::iid, false},
        {"FUnknown", FUnknown::iid, false},
    };
    VST3HostApp app;
    for (const auto& c : cases)
        EXPECT_EQ(app.isPlugInterfaceSupported(c.iid), c.supported ? kResultTrue : kResultFalse)
            << c.name;
    EXPECT_EQ(app.isPlugInterfaceSupported(nullptr), kResultFalse);
    const TUID zero = {};
    EXPECT_EQ(app.isPlugInterfaceSupported(zero), kResultFalse);
}

TEST(HostApp, QueryInterfaceGivesItsFacesWithoutCounting) {
    VST3HostApp app;
    // Starts as a non-null junk pointer, so that a null found after a refused query proves that
    // the call cleared it.
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(app.queryInterface(FUnknown::iid, &obj), kResultOk);
    // The casts matter: with several base classes, each face can have its own address inside the
    // object. FUnknown is expected to lead to the IHostApplication face.
    EXPECT_EQ(obj, static_cast<IHostApplication*>(&app));
    EXPECT_EQ(app.queryInterface(IHostApplication::iid, &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<IHostApplication*>(&app));
    EXPECT_EQ(app.queryInterface(IPlugInterfaceSupport::iid, &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<IPlugInterfaceSupport*>(&app));
    EXPECT_EQ(app.queryInterface(Linux::IRunLoop::iid, &obj), kResultOk);
    // The run loop is not a face of the app but a separate object that it hands out.
    EXPECT_EQ(obj, static_cast<Linux::IRunLoop*>(&app.runLoop()));
    obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(app.queryInterface(IComponentHandler::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);

    // Both faces count the same way and never destroy the object.
    auto* support = static_cast<IPlugInterfaceSupport*>(&app);
    for (int i = 0; i < 5; ++i) {
        // One addRef against two releases leaves one release too many per round, five after the
        // loop. A real count would drift from 1000, and the app lives on the stack, so a release
        // that deleted it would be fatal.
        EXPECT_EQ(app.addRef(), 1000u);
        EXPECT_EQ(app.release(), 1000u);
        EXPECT_EQ(support->release(), 1000u);
    }
    // Asked after the surplus releases, through the second face, to show that the object still
    // works.
    EXPECT_EQ(support->isPlugInterfaceSupported(IComponent::iid), kResultTrue);
}

TEST(HostApp, NameIsOrvaneHostWithOneTerminator) {
    VST3HostApp app;
    String128 name;
    // Filling all units with a marker shows which ones getName writes. The name has 11 characters,
    // so the terminator belongs at index 11 and index 12 must still hold 0x7777.
    for (auto& unit : name)
        unit = 0x7777;
    ASSERT_EQ(app.getName(name), kResultOk);
    const std::u16string expected = u"Orvane Host";
    EXPECT_EQ(std::u16string(name), expected);
    EXPECT_EQ(name[expected.size()], 0);
    EXPECT_EQ(name[expected.size() + 1], 0x7777) << "only one terminator is written";
}

TEST(HostApp, CreatesMessagesAndAttributeListsOnlyForMatchingIds) {
    VST3HostApp app;
    void* obj = nullptr;
    ASSERT_EQ(
        app.createInstance(MutableId(IMessage::iid).bytes, MutableId(IMessage::iid).bytes, &obj),
        kResultOk);
    auto* message = static_cast<IMessage*>(obj);
    ASSERT_NE(message, nullptr);
    // A new message has no id, and its getter says so with null, until setMessageID gives it one.
    EXPECT_EQ(message->getMessageID(), nullptr);
    ASSERT_NE(message->getAttributes(), nullptr);
    message->setMessageID("Ping");
    EXPECT_STREQ(message->getMessageID(), "Ping");
    // This release drops the last reference, so neither the message nor its attribute list may be
    // used from here on.
    EXPECT_EQ(message->release(), 0u) << "the caller owns the one reference";

    ASSERT_EQ(app.createInstance(MutableId(IAttributeList::iid).bytes,
                                 MutableId(IAttributeList::iid).bytes, &obj),
              kResultOk);
    auto* list = static_cast<IAttributeList*>(obj);
    ASSERT_NE(list, nullptr);
    int64 value = 0;
    EXPECT_NE(list->getInt("missing", value), kResultOk) << "a new list is empty";
    EXPECT_EQ(list->release(), 0u);

    // Both ids must name the same one of the two classes. Crossed pairs fail, an equal pair fails
    // for another interface such as IComponent, and a message is not handed out as FUnknown
    // either.
    struct {
        const FUID& cid;
        const FUID& iid;
    } refused[] = {{IMessage::iid, IAttributeList::iid},
                   {IAttributeList::iid, IMessage::iid},
                   {IComponent::iid, IComponent::iid},
                   {IMessage::iid, FUnknown::iid}};
    for (const auto& c : refused) {
        // Set afresh in each round, since the round before left it null and would hide a call that
        // does not touch it.
        obj = reinterpret_cast<void*>(1);
        EXPECT_EQ(app.createInstance(MutableId(c.cid).bytes, MutableId(c.iid).bytes, &obj),
                  kResultFalse);
        EXPECT_EQ(obj, nullptr);
    }
}

// ---- VST3ComponentHolder -------------------------------------------------------------------

TEST(ComponentHolder, AnswersHandlerAndUnitHandlerOnly) {
    VST3ComponentHolder holder(nullptr);
    void* obj = nullptr;
    EXPECT_EQ(holder.queryInterface(FUnknown::iid, &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<IComponentHandler*>(&holder));
    EXPECT_EQ(holder.queryInterface(IComponentHandler::iid, &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<IComponentHandler*>(&holder));
    EXPECT_EQ(holder.queryInterface(IUnitHandler::iid, &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<IUnitHandler*>(&holder));
    // An effect that probes for the newer handler interfaces gets a clear refusal with a null
    // pointer, so it has to do without them.
    for (const FUID& iid :
         {IComponentHandler2::iid, IComponentHandler3::iid, IHostApplication::iid}) {
        obj = reinterpret_cast<void*>(1);
        EXPECT_EQ(holder.queryInterface(iid, &obj), kNoInterface);
        EXPECT_EQ(obj, nullptr);
    }
    auto* unitHandler = static_cast<IUnitHandler*>(&holder);
    // The same surplus of one release per round as for the host app: the holder is on the stack
    // and must not delete itself through either face.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(holder.addRef(), 1000u);
        EXPECT_EQ(holder.release(), 1000u);
        EXPECT_EQ(unitHandler->release(), 1000u);
    }
    // These notifications are accepted even with no plug-in behind the holder.
    EXPECT_EQ(holder.beginEdit(1), kResultOk);
    EXPECT_EQ(holder.endEdit(1), kResultOk);
    EXPECT_EQ(unitHandler->notifyUnitSelection(3), kResultOk);
    EXPECT_EQ(unitHandler->notifyProgramListChange(1, 2), kResultOk);
}

TEST(ComponentHolder, WithoutPluginRefusesRestartsAndDropsEdits) {
    // The two calls treat a missing plug-in differently: a restart is refused whatever its flag,
    // while an edit is dropped and still reported as ok to the effect.
    VST3ComponentHolder holder(nullptr);
    EXPECT_EQ(holder.restartComponent(kLatencyChanged), kInvalidArgument);
    EXPECT_EQ(holder.restartComponent(kParamValuesChanged), kInvalidArgument);
    EXPECT_EQ(holder.performEdit(1, 0.5), kResultOk) << "no plug-in: dropped, still ok";

    // Declared before the plug-in that points to it. Locals are destroyed in reverse order, so the
    // owner outlives the plug-in.
    Vst3AudioData owner;
    VST3Plugin unloaded(&owner); // no parameter listed yet: the edit has no slot
    EXPECT_EQ(VST3PluginTestPeer::handler(unloaded)->performEdit(1, 0.5), kResultOk);
}

TEST(ComponentHolder, UnloadedPluginRestartsOnlyForKnownFlags) {
    Vst3AudioData owner;
    // A known starting state, so that the check at the end can show that the latency restart did
    // not touch it.
    owner.state = FilterState::idle;
    VST3Plugin plugin(&owner);
    VST3ComponentHolder* holder = VST3PluginTestPeer::handler(plugin);
    // With no flag set, or with one the host does not act on, the effect is told so instead of
    // getting a false success.
    EXPECT_EQ(holder->restartComponent(0), kNotImplemented);
    EXPECT_EQ(holder->restartComponent(kIoChanged), kNotImplemented);
    EXPECT_EQ(holder->restartComponent(kReloadComponent), kNotImplemented);
    // No controller yet: the refresh has nothing to read.
    EXPECT_EQ(holder->restartComponent(kParamValuesChanged), kResultOk);
    // No processor or component: only the log line.
    LogCapture log;
    EXPECT_EQ(holder->restartComponent(kLatencyChanged), kResultOk);
    // Delivers what the restart may have posted to Qt's queue before the log is read.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(log.contains("[VST3 Plugin:] Latency of the plugin is 0 samples"));
    EXPECT_EQ(owner.state, FilterState::idle) << "the filter's flag is left to the filter";
    EXPECT_EQ(plugin.lifecycleState(), VST3Plugin::LifecycleState::created);
}

// ---- LinuxRunLoop --------------------------------------------------------------------------

class CountingTimer : public Linux::ITimerHandler {
  public:
    // Counts first, so a call that unregisters the timer is counted too. Unregistering needs both
    // the switch and a loop to be set.
    void PLUGIN_API onTimer() override {
        ++calls;
        if (unregisterOnCall && loop != nullptr)
            loop->unregisterTimer(this);
    }
    tresult PLUGIN_API queryInterface(const TUID, void**) override { return kNoInterface; }
    // References are not counted: the handler lives as long as the test's local variable, so it
    // must be unregistered before it goes if its loop is to keep running.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    int calls = 0;
    bool unregisterOnCall = false;
    // Not owned; set by the test that wants the timer to unregister itself.
    Linux::IRunLoop* loop = nullptr;
};

class ReadingHandler : public Linux::IEventHandler {
  public:
    // Reading takes the waiting bytes out of the pipe. Left there, they would keep the descriptor
    // readable and the handler would be called again and again. A failed or empty read still
    // counts as a call but leaves lastFd as it was.
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor fd) override {
        char buffer[16];
        if (::read(fd, buffer, sizeof buffer) > 0)
            lastFd = fd;
        ++calls;
    }
    tresult PLUGIN_API queryInterface(const TUID, void**) override { return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    int calls = 0;
    int lastFd = -1;
};

TEST(LinuxRunLoop, TimersFireOnTheMainThreadUntilUnregistered) {
    LinuxRunLoop loop;
    CountingTimer timer;
    ASSERT_EQ(loop.registerTimer(&timer, 1), kResultOk);
    // Three calls, not one, show that the timer repeats.
    EXPECT_TRUE(processEventsUntil([&] { return timer.calls >= 3; }));
    EXPECT_EQ(loop.unregisterTimer(&timer), kResultOk);
    // Taken after unregistering and compared after 30 ms of event processing. At a period of 1 ms,
    // a timer still running would have fired many times by then.
    const int calls = timer.calls;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30)
        QCoreApplication::processEvents();
    EXPECT_EQ(timer.calls, calls);
    // The timer is no longer known to the loop, so a second removal is an error, not a silent
    // success.
    EXPECT_EQ(loop.unregisterTimer(&timer), kInvalidArgument);
    EXPECT_EQ(loop.timerCount(), 0u);
}

TEST(LinuxRunLoop, ATimerMayUnregisterItselfFromItsCallback) {
    LinuxRunLoop loop;
    CountingTimer timer;
    // The timer is removed while the loop is still inside its callback, so the loop must not rely
    // on the entry being there when the callback returns.
    timer.unregisterOnCall = true;
    timer.loop = &loop;
    ASSERT_EQ(loop.registerTimer(&timer, 1), kResultOk);
    EXPECT_TRUE(processEventsUntil([&] { return timer.calls >= 1; }));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30)
        QCoreApplication::processEvents();
    // The wait above ends at the first call; the 30 ms after it give a second one time to show up.
    EXPECT_EQ(timer.calls, 1);
    EXPECT_EQ(loop.timerCount(), 0u);
}

TEST(LinuxRunLoop, EventHandlersHearTheirDescriptors) {
    LinuxRunLoop loop;
    ReadingHandler handler;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The loop watches the read end; the test writes to the other end to make it readable.
    ASSERT_EQ(loop.registerEventHandler(&handler, fds[0]), kResultOk);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    EXPECT_TRUE(processEventsUntil([&] { return handler.calls >= 1; }));
    EXPECT_EQ(handler.lastFd, fds[0]);
    EXPECT_EQ(loop.unregisterEventHandler(&handler), kResultOk);
    EXPECT_EQ(loop.eventHandlerCount(), 0u);
    const int calls = handler.calls;
    // This byte is never read, so the descriptor stays readable for the whole 30 ms and a handler
    // still being watched would be called.
    ASSERT_EQ(::write(fds[1], "y", 1), 1);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30)
        QCoreApplication::processEvents();
    EXPECT_EQ(handler.calls, calls);
    EXPECT_EQ(loop.unregisterEventHandler(&handler), kInvalidArgument);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(LinuxRunLoop, RefusesRegistrationsOffTheMainThreadAndNullHandlers) {
    LinuxRunLoop loop;
    CountingTimer timer;
    ReadingHandler handler;
    EXPECT_EQ(loop.registerTimer(nullptr, 10), kInvalidArgument);
    // Each bad call has one fault: here the descriptor is valid and the handler null, in the next
    // the handler is valid and the descriptor negative.
    EXPECT_EQ(loop.registerEventHandler(nullptr, 0), kInvalidArgument);
    EXPECT_EQ(loop.registerEventHandler(&handler, -1), kInvalidArgument);
    // Both start as success, so the refusals checked below must have been stored by the thread.
    tresult timerResult = kResultOk;
    tresult eventResult = kResultOk;
    std::thread other([&] {
        timerResult = loop.registerTimer(&timer, 10);
        eventResult = loop.registerEventHandler(&handler, 0);
    });
    // The results are plain variables; joining first makes the thread's writes visible here
    // without a race.
    other.join();
    // The wrong thread gives kResultFalse, while bad arguments give kInvalidArgument, so the two
    // refusals can be told apart.
    EXPECT_EQ(timerResult, kResultFalse);
    EXPECT_EQ(eventResult, kResultFalse);
    EXPECT_EQ(loop.timerCount(), 0u);
}

} // namespace
