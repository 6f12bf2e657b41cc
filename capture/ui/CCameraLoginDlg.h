#pragma once
// Asks for a network camera's user name and password, both shown in plain
// characters. The caller fills the members, runs the dialog and on OK
// takes the typed values; Cancel keeps the old ones.

#include <QDialog>

class QLineEdit;

class CCameraLoginDlg : public QDialog
{
public:
    explicit CCameraLoginDlg(QWidget* parent = nullptr);

    QString m_UserName;
    QString m_Password;

    QLineEdit* UserNameEdit() const { return m_userEdit; }
    QLineEdit* PasswordEdit() const { return m_passwordEdit; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_userEdit;
    QLineEdit* m_passwordEdit;
};
