#pragma once
// The Qt application object of the workstation: its event dispatch takes a
// processor fault of an event's handler on the user-interface thread (a
// FaultException), abandons that event, reports the fault and goes on, as
// long as the fault handler judged that safe (FaultSignals).

#include <QApplication>

class CFaultSafeApplication : public QApplication
{
    Q_OBJECT
public:
    CFaultSafeApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
