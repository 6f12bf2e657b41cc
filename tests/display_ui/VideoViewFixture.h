#pragma once
// A view over a 20 s record with 12 s of video of camera 0 from its start,
// for the tests of the view's video commands.

#include "core/messages/CCmdUI.h"
#include "core/messages/CScriptedPrompts.h"
#include "display/ui/CVmView.h"
#include "tests/display/DisplayTestSupport.h"
#include "tests/model/MontageTestSupport.h"
#include "tests/playback/PlayerTestSupport.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <memory>

namespace displaytest {

class VideoViewFixture : public ::testing::Test, public PaneFixture
{
protected:
    std::unique_ptr<CVmView> MakeView()
    {
        AddChunk(20 * 500, 2, 500, [](int, std::int64_t k) { return double(k % 50); });
        AddMonopolarMontage(2);
        doc.m_Videos.Add(playertest::MakeSegment(QStringLiteral("v.wmv"), 12, 0, kStart).get());
        auto view = std::make_unique<CVmView>(&doc);
        view->resize(870, 400);
        view->OnInitialUpdate();
        view->SetPaperSpeed(30, 0);
        view->RecalcLayout();
        return view;
    }
    /// The command's state as the update pass gives it.
    static CCmdUI Update(CVmView& view, UINT id)
    {
        CCmdUI ui(id);
        view.OnUpdateCommand(id, ui);
        return ui;
    }
    static int Check(CVmView& view, UINT id) { return Update(view, id).Check().value_or(-1); }

    montagetest::ScopedMontageLibrary library;
    CScriptedPrompts prompts{vmtest::FailTest};
};

} // namespace displaytest
