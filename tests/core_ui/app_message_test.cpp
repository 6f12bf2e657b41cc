/*
 * Posts and sends messages to a receiver object and checks which thread handles them, what result
 * comes back and how long a payload lives. The receiver looks up a handler by message id: one
 * records the arguments and copies a Frames payload, the other returns a number computed from
 * wParam. Posted messages wait for the receiver's event loop, while sent ones return the handler's
 * result at once.
 */
#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <thread>

namespace {

struct Frames {
    std::vector<float> samples;
};

class Counted : public CRefObject
{
public:
    // The counter belongs to the test and must outlive the object, since the destructor writes
    // through the same pointer.
    explicit Counted(int* alive) : m_alive(alive) { ++*m_alive; }
    ~Counted() override { --*m_alive; }

private:
    int* m_alive;
};

class Receiver : public CMessageReceiver<QObject>
{
public:
    Receiver()
    {
        m_messages.On(WM_DRV_NEWDATA, [this](const AppMessageEvent& m) {
            onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            wParam = m.wParam();
            lParam = m.lParam();
            // A payload of another type gives null here, so samples then keeps its earlier value.
            if (auto* frames = m.payload<Frames>())
                samples = frames->samples;
            // The callback comes last: it may end the test's loop, and by then the fields above
            // must be filled.
            if (received)
                received();
            return LRESULT(0);
        });
        m_messages.On(WM_VIEW_IDLE, [](const AppMessageEvent& m) { return LRESULT(m.wParam() * 2); });
    }

    std::function<void()> received;
    bool onUiThread = false;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::vector<float> samples;
};

} // namespace

TEST(AppMessageTest, PostedFromWorkerReachesTargetOnUiThread)
{
    Receiver receiver;
    QEventLoop loop;
    receiver.received = [&loop] { loop.quit(); };
    // Without this limit a lost message would hang the test; with it the loop ends and the
    // expectations fail.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);

    std::thread worker([&receiver] {
        auto frames = std::make_shared<Frames>();
        frames->samples = {1.5f, -2.0f};
        postAppMessage(&receiver, WM_DRV_NEWDATA, 7, -3, frames);
    });
    // The worker has finished before the loop starts, so the message must wait in the queue and
    // cannot depend on the sending thread still living.
    worker.join();
    loop.exec();

    EXPECT_TRUE(receiver.onUiThread);
    EXPECT_EQ(receiver.wParam, 7u);
    EXPECT_EQ(receiver.lParam, -3);
    EXPECT_EQ(receiver.samples, (std::vector<float>{1.5f, -2.0f}));
}

TEST(AppMessageTest, PayloadOfUndeliveredMessageIsReleased)
{
    int alive = 0;
    auto shared = std::make_shared<Frames>();
    {
        auto* target = new Receiver;
        // The queued message holds the only reference to this object, so alive falling to 0 shows
        // that the message let it go.
        postAppMessage(target, WM_DRV_NEWDATA, 0, 0, CRefPtr<Counted>(new Counted(&alive)));
        postAppMessage(target, WM_DRV_NEWDATA, 0, 0, shared);
        EXPECT_EQ(alive, 1);
        // One reference is the local variable, the other sits in the queued message.
        EXPECT_EQ(shared.use_count(), 2);
        delete target; // its queued messages go with it
    }
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(shared.use_count(), 1);
}

TEST(AppMessageTest, SendReturnsTheHandlersResultAndPayloadTypesMustMatch)
{
    Receiver receiver;
    EXPECT_EQ(sendAppMessage(&receiver, WM_VIEW_IDLE, 21), 42);
    EXPECT_EQ(sendAppMessage(&receiver, WM_CAMERA_FRAME), 0); // no handler
    EXPECT_EQ(sendAppMessage(nullptr, WM_VIEW_IDLE, 1), 0);
    EXPECT_FALSE(postAppMessage(nullptr, WM_VIEW_IDLE));

    AppMessageEvent event(WM_DRV_NEWDATA, 0, 0, std::make_shared<Frames>());
    EXPECT_NE(event.payload<Frames>(), nullptr);
    EXPECT_EQ(event.payload<Receiver>(), nullptr);
    EXPECT_EQ(AppMessageEvent(WM_DRV_NEWDATA, 0, 0).payload<Frames>(), nullptr);
}
