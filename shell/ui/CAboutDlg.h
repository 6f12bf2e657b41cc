#pragma once
// The About box: the program's icon, name, maker and version, and links to
// its web page and to its support address.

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
    QLabel* GetLink(int id) const;

private:
    QLabel* m_version;
    QLabel* m_webPage;
    QLabel* m_email;
};
