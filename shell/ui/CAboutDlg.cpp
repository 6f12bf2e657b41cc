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

QLabel* linkLabel(QWidget* parent, int id)
{
    const QString target = LoadStr(UINT(id));
    // The link shows its address without the scheme ("mailto:").
    QString shown = target;
    shown.remove(QStringLiteral("mailto:"));
    auto* label = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), shown.toHtmlEscaped()),
                             parent);
    label->setObjectName(QString::number(id));
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    label->setOpenExternalLinks(true);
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
    auto* name = new QLabel(QStringLiteral("<b>%1</b>").arg(LoadStr(IDS_APP_TITLE).toHtmlEscaped()), this);
    auto* maker = new QLabel(QStringLiteral("Tarvik"), this);
    m_version = new QLabel(ProgramVersionText(), this);
    m_version->setObjectName(QString::number(IDC_VERSION));
    m_webPage = linkLabel(this, IDC_WEB_PAGE);
    m_email = linkLabel(this, IDC_EMAIL);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0, 4, 1, Qt::AlignTop);
    layout->addWidget(name, 0, 1);
    layout->addWidget(maker, 1, 1);
    layout->addWidget(m_version, 2, 1);
    layout->addWidget(m_webPage, 3, 1);
    layout->addWidget(m_email, 4, 1);
    layout->addWidget(buttons, 5, 0, 1, 2);
}

QLabel* CAboutDlg::GetLink(int id) const
{
    return id == IDC_WEB_PAGE ? m_webPage : id == IDC_EMAIL ? m_email : nullptr;
}
