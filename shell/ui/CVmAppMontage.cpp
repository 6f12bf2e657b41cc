// The application's montage dialogs: the editor and the trace dialog over
// the window that asked (a floating list window, else the main window).

#include "shell/ui/CVmApp.h"

#include "model/ui/CMontageDialogs.h"

#include <QApplication>

MontageDialogs* CVmApp::GetMontageDialogs() const
{
    if (!m_pMontageDialogs) {
        m_pMontageDialogs = std::make_unique<CMontageDialogs>([this]() -> QWidget* {
            if (QWidget* active = QApplication::activeWindow())
                return active;
            return GetMainWnd();
        });
    }
    return m_pMontageDialogs.get();
}
