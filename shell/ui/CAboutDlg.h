#pragma once
// The About box: the program's icon, name, maker and version, and links to
// its web page and to its support address.

#include "core/ui/CHyperlink.h"

#include <QDialog>

class QLabel;

class CAboutDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int IDD = 100;
    static constexpr int IDC_VERSION = 1250;
    static constexpr int IDC_WEB_PAGE = 3236;
    static constexpr int IDC_EMAIL = 3237;

    explicit CAboutDlg(QWidget* parent = nullptr);

    QLabel* GetVersionLabel() const { return m_version; }
    /// The link of IDC_WEB_PAGE or IDC_EMAIL.
    CHyperlink* GetLink(int id);

private:
    QLabel* m_version;
    CHyperlink m_webPage;
    CHyperlink m_email;
};
