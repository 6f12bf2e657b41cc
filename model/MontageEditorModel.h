#pragma once
// What the montage editor does, without its widgets: the montage copy it
// edits, the head scheme's geometry (electrode circles, pseudo-electrode
// squares, the chords of the trace arrows) and the operations on traces and
// pseudo-electrodes that its list, buttons and mouse call.
//
// Geometry: electrode places are percent points of the picture rectangle
// (0..100 on each axis); a name without a place is laid out below the head,
// from (0, 110) in steps of 10 to the right, 11 to a row, rows 8 apart.
// Client pixels come from the picture rectangle with integer division; the
// node radius is a fortieth of its width. Pseudo-electrode points are
// client pixels, the mean of their members' node centres.

#include "model/CMontage.h"
#include "model/TraceProperties.h"
#include "platform/WinTypes.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class MontageEditorModel
{
public:
    /// The list shows traces on tab 0, pseudo-electrodes on tab 1.
    static constexpr int kTracesTab = 0;
    static constexpr int kPseudoTab = 1;

    MontageEditorModel() = default;
    MontageEditorModel(const MontageEditorModel&) = delete;
    MontageEditorModel& operator=(const MontageEditorModel&) = delete;

    CMontage& GetMontage() { return m_montage; }
    const CMontage& GetMontage() const { return m_montage; }

    // --- the head scheme ---

    /// The electrodes offered, each placed by \a place (0..100 on both
    /// axes; (0, 0) for none); pseudo points are made anew.
    void SetElectrodes(const QStringList& names, const std::function<CPoint(const QString&)>& place);
    const QStringList& GetElectrodes() const { return m_electrodes; }
    /// The percent point of electrode \a i.
    CPoint GetElectrodePlace(int i) const { return m_places[size_t(i)]; }
    /// The largest percent y of any electrode, at least 100: how far below
    /// the head the layout reaches.
    int GetLowestPlace() const;
    /// The rectangle the head fills, in client pixels; pseudo points are
    /// made anew.
    void SetPictureRect(const CRect& rect);
    const CRect& GetPictureRect() const { return m_picture; }
    int GetNodeRadius() const { return m_picture.Width() / 40; }

    CPoint GetElectrodePoint(int i) const;
    /// (0, 0) for an index past the pseudo-electrodes.
    CPoint GetPseudoPoint(int i) const;
    /// The circle of electrode \a i, the square of pseudo-electrode \a i.
    CRect GetElectrodeRect(int i) const { return NodeRect(GetElectrodePoint(i)); }
    CRect GetPseudoRect(int i) const { return NodeRect(GetPseudoPoint(i)); }
    /// The electrode's circle when \a name is an electrode, else the square
    /// of the first pseudo-electrode so named, else empty.
    CRect GetNodeRect(const QString& name) const;
    /// Pseudo-electrode \a i's point from its members' current nodes.
    void UpdatePseudoPoint(int i);
    /// Every pseudo point, in order.
    void UpdatePseudoPoints();
    /// The name of the node nearest to \a point: electrodes first, then
    /// (unless \a electrodesOnly) pseudo-electrodes, the earlier winning a
    /// tie; empty when none, or unless \a anyDistance when the nearest lies
    /// farther than the node radius.
    QString HitTest(CPoint point, bool anyDistance, bool electrodesOnly) const;

    /// The arrow of \a trace: the chord from its second's node centre to
    /// its first's, and the arc's angle (-pi/4 when the first lies left of
    /// the second, else pi/4). False when it has none: a node missing, or
    /// first and second the same.
    bool GetTraceChord(const CVmTrace& trace, CPoint& from, CPoint& to, double& angle) const;

    // --- a trace drawn with the mouse ---

    /// Starts a trace from the node within reach of \a point; false when
    /// there is none.
    bool BeginNewTrace(CPoint point);
    /// Points the trace being drawn at the node nearest to \a point.
    void MoveNewTrace(CPoint point);
    /// Ends the drawing: appends the trace when it joins two different
    /// nodes. Its row, or -1 when nothing was added.
    int EndNewTrace();
    /// The trace being drawn, or null.
    const CVmTrace* GetNewTrace() const { return m_newTrace.get(); }

    // --- rows of either list ---

    int GetRowCount(int tab) const;
    /// Moves \a rows (any order) so that they form one block in their old
    /// order, starting at \a dropIndex as counted before the move. The
    /// block's first row after the move.
    int MoveRows(int tab, std::vector<int> rows, int dropIndex);
    void DeleteRow(int tab, int row);
    /// A new name for row \a row: empty when taken, else the message that
    /// refuses it (a pseudo-electrode's name must be new and not empty).
    QString RenameRow(int tab, int row, const QString& name);

    // --- traces ---

    /// The names a trace may use: the electrodes, then the pseudo-electrodes.
    QStringList GetChoices() const;
    /// Appends a trace with \a props; its row.
    int AddTrace(const TraceProperties& props);
    /// Removes everything, then one trace per electrode, named after it.
    void MakeTest();

    // --- pseudo-electrodes ---

    /// "Pseudo" when no pseudo-electrode has that name, else the first free
    /// of "Pseudo 2", "Pseudo 3", ...
    static QString MakeUniquePseudoName(const CMontage& montage);
    /// Appends a pseudo-electrode with a new name; its row.
    int AddPseudo();
    /// The first pseudo-electrode named \a name, or -1.
    int FindPseudo(const QString& name) const;
    /// Adds \a electrode to pseudo-electrode \a i, or takes it out.
    void TogglePseudoMember(int i, const QString& electrode);
    /// The members as the user edits them: each followed by a blank, in
    /// quotes when a blank would split it.
    QString GetPseudoMembersText(int i) const;
    /// Sets the members from typed text: blanks separate, double quotes
    /// group, and the separators ",", ";" and "=" are left out. Empty when
    /// taken, else the message that refuses a member.
    QString SetPseudoMembers(int i, const QString& text);

private:
    CRect NodeRect(CPoint point) const;
    CPoint ToClient(CPoint percent) const;

    CMontage m_montage;
    QStringList m_electrodes;
    std::vector<CPoint> m_places;       // percent, per electrode
    std::vector<CPoint> m_pseudoPoints; // client pixels, per pseudo-electrode
    CRect m_picture;
    std::unique_ptr<CVmTrace> m_newTrace;
};
