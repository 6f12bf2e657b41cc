// Records open through the document template: a child frame with the EEG
// view of the record, updates to every view, and the document gone with
// its last view.

#include "core/messages/CScriptedPrompts.h"
#include "core/messages/UpdateHints.h"
#include "display/ui/CVmView.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CVmDocTemplate.h"
#include "tests/display/DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QTest>

using namespace displaytest;

namespace {

// A container of one chunk of 4 channels, 10 s at 250 Hz.
QString MakeRecord(PaneFixture& fixture)
{
    const QString data = fixture.folder + QStringLiteral("/record.chunk");
    // Sample k of channel c is a sawtooth of 50 steps scaled by the channel: at k = 49 channel 0
    // holds 49 and channel 3 holds 196, so no two channels carry the same trace.
    generated::WriteChunkFile(data, 2500, 4, false,
                              [](int c, std::int64_t k) { return double((k % 50) * (c + 1)); });
    CVmDoc doc;
    // Samples, channels and rate repeat what was written to the file above; 2500 samples at 250 Hz
    // give the 10 s that the width check in the first test counts on.
    doc.m_Chunks.Add(generated::NewChunk(data, 0, 2500, 4, 250, PaneFixture::kStart));
    const QString path = fixture.folder + QStringLiteral("/record.tarvik_eeg");
    // EXPECT, since an ASSERT can't stand in a function that returns a value: after a failed save
    // the path is still returned, and the caller goes on to open it.
    EXPECT_TRUE(doc.OnSaveDocument4(path));
    return path;
}

} // namespace

TEST(DocTemplate, OpensARecordInAChildFrameWithItsView)
{
    PaneFixture fixture;
    const QString path = MakeRecord(fixture);
    CScriptedPrompts prompts;
    QMdiArea area;
    area.resize(900, 600);
    area.show();
    {
        // The inner scope ends this template before another is made on the same area below.
        CVmDocTemplate docs(&area);
        CVmView* view = docs.OpenDocumentFile(path);
        ASSERT_TRUE(view);
        ASSERT_EQ(area.subWindowList().size(), 1);
        auto* frame = qobject_cast<CChildFrame*>(area.subWindowList()[0]);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->GetActiveView(), view);
        EXPECT_TRUE(frame->windowTitle().startsWith(QStringLiteral("record.tarvik_eeg")));
        EXPECT_EQ(view->GetTotalWidth(), 1000); // 10 s at 100 px/s
        EXPECT_EQ(docs.GetDocumentCount(), 1);

        // Painting loads blocks; an update to every view drops them again.
        view->grab();
        // Without samples in the cache here, the zero after the update would prove nothing.
        EXPECT_GT(fixture.services.cachedSamples, 0);
        docs.UpdateAllViews(nullptr, HINT_DROP_FILE_CACHES);
        EXPECT_EQ(fixture.services.cachedSamples, 0);

        // The last view closes: its document goes.
        area.closeAllSubWindows();
        // A closed window is deleted by a posted event, and no event loop runs here to deliver it;
        // the counts below hold only after this call.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(area.subWindowList().isEmpty());
        EXPECT_EQ(docs.GetDocumentCount(), 0);
    }

    // A file that is not there opens nothing, after a message.
    CVmDocTemplate docs(&area);
    prompts.ExpectMessageBox(QStringLiteral("not found"), IDOK);
    EXPECT_EQ(docs.OpenDocumentFile(fixture.folder + QStringLiteral("/none.tarvik_eeg")), nullptr);
    EXPECT_TRUE(area.subWindowList().isEmpty());
    // A null view alone would not show that the user was told why.
    EXPECT_TRUE(prompts.AllAnswered());
}

TEST(DocTemplate, ViewsStillOpenCloseWithTheTemplate)
{
    PaneFixture fixture;
    const QString path = MakeRecord(fixture);
    QMdiArea area;
    auto docs = std::make_unique<CVmDocTemplate>(&area);
    // The QPointer turns null when the view is destroyed, so it can be tested after the template
    // is gone, where a plain pointer would dangle.
    QPointer<CVmView> view = docs->OpenDocumentFile(path);
    ASSERT_TRUE(view);
    docs.reset();
    // No events are sent in between: the view has to be destroyed within the reset itself, while
    // the area still lives.
    EXPECT_TRUE(view.isNull());
}

TEST(DocTemplate, TheLastWindowOfAModifiedRecordAsksBeforeItCloses)
{
    PaneFixture fixture;
    const QString path = MakeRecord(fixture);
    CScriptedPrompts prompts;
    QMdiArea area;
    CVmDocTemplate docs(&area);
    CVmView* view = docs.OpenDocumentFile(path);
    ASSERT_TRUE(view);
    CVmDoc* doc = view->GetDocument();
    auto* frame = qobject_cast<CChildFrame*>(area.subWindowList()[0]);
    EXPECT_EQ(frame->GetDocumentTarget(), doc) << "the record's commands reach it";
    EXPECT_EQ(frame->GetDocumentPathName(), path);
    doc->SetModifiedFlag(true);
    EXPECT_TRUE(frame->windowTitle().startsWith(QStringLiteral("record.tarvik_eeg *")));

    prompts.ExpectMessageBox(QStringLiteral("Save changes to record.tarvik_eeg?"), IDCANCEL);
    area.closeAllSubWindows();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Deferred deletes have run by now, so a window that closed despite the cancel would be
    // missing from the count.
    EXPECT_EQ(area.subWindowList().size(), 1);
    EXPECT_EQ(docs.GetDocumentCount(), 1);

    // The cancel left the record modified, so the second close asks again; this time the answer
    // lets the window go.
    prompts.ExpectMessageBox(QStringLiteral("Save changes to record.tarvik_eeg?"), IDNO);
    area.closeAllSubWindows();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(area.subWindowList().isEmpty());
    EXPECT_EQ(docs.GetDocumentCount(), 0);

    // A new record, not modified, closes without a question.
    ASSERT_TRUE(docs.OpenNewDocument());
    EXPECT_TRUE(area.subWindowList()[0]->windowTitle().startsWith(QStringLiteral("New EEG ")));
    area.closeAllSubWindows();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(docs.GetDocumentCount(), 0);
    // Both scripted questions, the cancelled and the declined one, were really asked.
    EXPECT_TRUE(prompts.AllAnswered());
}
