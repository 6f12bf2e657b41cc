#pragma once
// The stimulator settings: a modeless window with the photic page and the
// sound page, owned by the main window. It deletes itself when closed
// (Escape, the close box); whoever keeps a pointer to it holds a QPointer.
// While it has the focus, the keys of the accelerator tables it is given
// carry out their commands (F3 photic, F4 sound).

#include "core/ui/CAccelActions.h"
#include "platform/WinTypes.h"

#include <QDialog>

#include <functional>

class CAccelTable;
class CPhoticDlg;
class CPhoticProgram;
class CSoundDlg;
class CSoundStim;
class CVmDrv;
class QTabWidget;

class CStimulDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kPhoticPage = 0;
    static constexpr int kSoundPage = 1;

    struct Services {
        CPhoticProgram* photic = nullptr;
        CSoundStim* sound = nullptr;
        /// Whether the driver in force has photic stimulation (else the
        /// photic on/off button is disabled); asked again whenever the
        /// window shows the stimulators' state, as a stimulator may be
        /// plugged in or out, or the driver replaced, while it is open.
        std::function<bool()> hasPhotic;
        std::function<bool()> isPhoticOn;
        std::function<void()> togglePhotic;
        std::function<void()> toggleSound;
        /// Edits the photic programs; empty: the modal editor.
        std::function<void(CPhoticProgram&)> editPrograms;
        /// The tables whose keys work in the window, the first first, and
        /// where their commands go.
        std::vector<const CAccelTable*> keys;
        CAccelActions::Route route;
    };

    /// Opens on page \a page: 0 photic, 1 sound, any other value photic.
    CStimulDlg(int page, Services services, QWidget* owner = nullptr);

    void SetActivePage(int page);
    int GetActiveIndex() const;
    CPhoticDlg* PhoticPage() const { return m_photic; }
    CSoundDlg* SoundPage() const { return m_sound; }
    /// The active page's on/off button shows the stimulator's state, and
    /// the photic one whether there is a photic stimulator.
    void UpdateEnableCheck();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    Services m_services;
    QTabWidget* m_tabs;
    CPhoticDlg* m_photic;
    CSoundDlg* m_sound;
};
