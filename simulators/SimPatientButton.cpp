/*
 * Turns a press into one input report carrying a running count.
 */
#include "simulators/SimPatientButton.h"

SimPatientButton::SimPatientButton() : SimHidDevice(kVendor, kProduct, QStringLiteral("Patient button")) {}

int SimPatientButton::Press()
{
    QByteArray report(kReportSize, '\0');
    // After 255 the count wraps to 0.
    report[0] = char(++m_nPresses);
    return Send(report);
}
