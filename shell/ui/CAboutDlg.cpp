/*
 * Builds the box once, in the constructor, from string-table texts, the version text and an icon,
 * and sets them in a grid. The two address labels are named by their control ids, and each is then
 * tied to a CHyperlink member through that id.
 */
#include "shell/ui/CAboutDlg.h"

#include "core/messages/CommandIds.h"
#include "core/strings/StringIds.h"
#include "core/strings/StringTable.h"
#include "core/ui/CommandActions.h"
#include "shell/Pictures.h"
#include "shell/ShellStrings.h"
#include "model/AppServices.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>

namespace {

// The label of a link: its address without the scheme ("mailto:").
QLabel* linkLabel(QWidget* parent, int id)
{
    QString shown = LoadStr(UINT(id));
    shown.remove(QStringLiteral("mailto:"));
    auto* label = new QLabel(shown, parent);
    label->setObjectName(QString::number(id));
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    InitPictureResources();
    setObjectName(QString::number(IDD));
    setWindowTitle(CommandShortName(ID_APP_ABOUT));
    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(QStringLiteral(":/pictures/velmora.svg")).pixmap(48, 48));
    // The title goes into rich text, so it is escaped first; a "<" or "&" in it would otherwise be
    // read as markup.
    auto* name = new QLabel(QStringLiteral("<b>%1</b>").arg(LoadStr(IDS_APP_TITLE).toHtmlEscaped()), this);
    auto* maker = new QLabel(QStringLiteral("Tarvik"), this);
    m_version = new QLabel(ProgramVersionText(), this);
    m_version->setObjectName(QString::number(IDC_VERSION));
    QLabel* webPage = linkLabel(this, IDC_WEB_PAGE);
    QLabel* email = linkLabel(this, IDC_EMAIL);
    // Only the dialog, the link object and the id are passed, so both labels must already exist
    // under their ids.
    SetDlgItemHyperlink(this, m_webPage, IDC_WEB_PAGE);
    SetDlgItemHyperlink(this, m_email, IDC_EMAIL);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0, 4, 1, Qt::AlignTop);
    layout->addWidget(name, 0, 1);
    layout->addWidget(maker, 1, 1);
    layout->addWidget(m_version, 2, 1);
    layout->addWidget(webPage, 3, 1);
    layout->addWidget(email, 4, 1);
    layout->addWidget(buttons, 5, 0, 1, 2);
}

// The links are members of the dialog, so the pointer is valid only as long as the box; another id
// gives null.
CHyperlink* CAboutDlg::GetLink(int id)
{
    return id == IDC_WEB_PAGE ? &m_webPage : id == IDC_EMAIL ? &m_email : nullptr;
}
