/*
 * Wraps Qt's event delivery in a try block, so a FaultException leaving a handler is reported and
 * costs that one event, which counts as not handled.
 */
#include "shell/ui/CFaultSafeApplication.h"

#include "shell/FaultException.h"
#include "shell/FaultSignals.h"
#include "shell/SeTranslator.h"

CFaultSafeApplication::CFaultSafeApplication(int& argc, char** argv) : QApplication(argc, argv)
{
}

bool CFaultSafeApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        const FaultSignals::DispatchScope dispatch;
        return QApplication::notify(receiver, event);
    } catch (const FaultException& fault) {
        FaultSignals::FaultCaught();
        SeTranslator(fault.Record());
        return false;
    }
}
