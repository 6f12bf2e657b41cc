/*
 * Stands in for a real camera control in tests by turning every request into a line of text in
 * calls. Requests for zoom, going to a preset, autofocus and the IR-cut filter also store their
 * value, and the getters return it, so code that reads the state back sees its own changes. A test
 * usually compares Log() with the text Joined() builds from the expected lines. Getters leave no
 * line.
 */
#pragma once
// A camera control that keeps every request as a line of text, with a
// zoom, preset, autofocus and day/night state the test sets.

#include "capture/PtzControl.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <string>

namespace capturetest {

class FakePtzControl final : public PtzControl
{
public:
    void Center(int x, int y) override { calls << QStringLiteral("Center %1 %2").arg(x).arg(y); }
    void Move(int a, int b) override { calls << QStringLiteral("Move %1 %2").arg(a).arg(b); }
    void MoveRelative(double pan, double tilt) override
    {
        // Two fixed decimals keep the text predictable: 0.5 and -0.25 give "MoveRelative 0.50
        // -0.25".
        calls << QStringLiteral("MoveRelative %1 %2").arg(pan, 0, 'f', 2).arg(tilt, 0, 'f', 2);
    }
    void SetZoom(int z) override
    {
        calls << QStringLiteral("SetZoom %1").arg(z);
        zoom = z;
    }
    // Only recorded: the current preset changes through GotoPreset alone.
    void SetPreset(int n) override { calls << QStringLiteral("SetPreset %1").arg(n); }
    void GotoPreset(int n) override
    {
        calls << QStringLiteral("GotoPreset %1").arg(n);
        preset = n;
    }
    void SetAutofocus(bool on) override
    {
        calls << QStringLiteral("SetAutofocus %1").arg(on ? 1 : 0);
        autofocus = on;
    }
    void SetIrCutFilter(int mode) override
    {
        calls << QStringLiteral("SetIrCutFilter %1").arg(mode);
        irCut = mode;
    }
    void SetOutput(bool on) override { calls << QStringLiteral("SetOutput %1").arg(on ? 1 : 0); }

    int GetZoom() const override { return zoom; }
    int GetCurrentPreset() const override { return preset; }
    bool GetAutofocus() const override { return autofocus; }
    int GetIrCutFilter() const override { return irCut; }

    /// The requests joined by "|", readable in a failure.
    std::string Log() const { return calls.join(QLatin1Char('|')).toStdString(); }

    QStringList calls;
    int zoom = 1000;
    int preset = -1;
    bool autofocus = true;
    int irCut = 2;
};

// Builds the same form as Log(): "Move 1 0" and "SetZoom 500" become "Move 1 0|SetZoom 500". An
// empty list gives empty text, which matches a control that got no requests.
inline std::string Joined(std::initializer_list<const char*> lines)
{
    std::string text;
    bool first = true;
    for (const char* line : lines) {
        text += (first ? "" : "|") + std::string(line);
        first = false;
    }
    return text;
}

} // namespace capturetest
