#pragma once
// The table of electrode places on the head picture: a text of lines
// "name x y" (blanks or tabs between fields), x and y from -50 to 50 around
// the head's centre, x to the subject's right, y towards the back.

#include "platform/WinTypes.h"

#include <QString>
#include <QStringList>

#include <vector>

class CElectrodePlaces
{
public:
    /// The built-in table, as stored when the user has not changed it.
    static QString DefaultText();
    /// The built-in table, loaded once.
    static const CElectrodePlaces& Default();

    /// Replaces the table by the lines of \a text that hold exactly a name
    /// and two numbers; other lines are skipped.
    void Load(const QString& text);
    /// The place of the first entry named \a name, plus (50, 50); (0, 0)
    /// when the name is not listed.
    CPoint GetPlace(const QString& name) const;
    int GetCount() const { return int(m_names.size()); }

private:
    QStringList m_names;
    std::vector<CPoint> m_points;
};
