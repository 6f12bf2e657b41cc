/*
 * Lets the user edit the saving options through working copies held in the page's members.
 * OnInitDialog fills the copies from the application settings, the cache-path callback and the
 * profile, and DoDataExchange moves them to the controls and back. OnApply reads the controls
 * again and hands the copies to those same places, so nothing outside the page changes before
 * Apply. The settings pointer is used without a test and must be set before the page opens, while
 * the reopen flag and both cache callbacks may be left out.
 */
#include "shell/ui/CCustSave.h"

#include "core/CFilePath.h"
#include "core/messages/UserPrompts.h"
#include "core/settings/Profile.h"
#include "core/strings/StringTable.h"
#include "shell/CAppSettings.h"
#include "shell/ui/IntegerEdit.h"
#include "shell/ui/SaveTablesFftStrings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kMain = QStringLiteral("Main");
const QString kRecCacheSize = QStringLiteral("RecCacheSize");

} // namespace

CCustSave::CCustSave(Services services, QWidget* parent)
    : CPropertyPage(IDD, LoadStr(IDS_PAGE_SAVE), parent), m_services(std::move(services))
{
    // The flag pointer is optional. Without it the box starts clear, IsChanged leaves the box out
    // and Apply stores its state nowhere.
    if (m_services.reopenDocs)
        m_bReopenDocs = *m_services.reopenDocs;

    m_eegDir = Named(new QLineEdit(this), IDC_EEG_DIR);
    m_browseEegDir = Named(new QPushButton(LoadStr(IDS_SAVE_BROWSE), this), IDC_BROWSE_EEG_DIR);
    m_reserve = Named(new QLineEdit(this), IDC_RESERVE);
    m_nameTemplate = Named(new QComboBox(this), IDC_NAME_TEMPLATE);
    m_nameTemplate->addItems({LoadStr(IDS_SAVE_TEMPLATE_NAME), LoadStr(IDS_SAVE_TEMPLATE_NAME_DATE)});
    m_reopen = Named(new QCheckBox(LoadStr(IDS_SAVE_REOPEN), this), IDC_REOPEN);
    m_cacheDir = Named(new QLineEdit(this), IDC_CACHE_DIR);
    m_browseCacheDir = Named(new QPushButton(LoadStr(IDS_SAVE_BROWSE), this), IDC_BROWSE_CACHE_DIR);
    m_cacheSize = Named(new QLineEdit(this), IDC_CACHE_SIZE);
    for (QLineEdit* number : {m_reserve, m_cacheSize})
        number->setMaximumWidth(80);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(LoadStr(IDS_SAVE_EEG_DIR), this), 0, 0, 1, 2);
    grid->addWidget(m_eegDir, 1, 0);
    grid->addWidget(m_browseEegDir, 1, 1);
    grid->addWidget(new QLabel(LoadStr(IDS_SAVE_RESERVE), this), 2, 0);
    grid->addWidget(m_reserve, 2, 1);
    grid->addWidget(new QLabel(LoadStr(IDS_SAVE_NAME_TEMPLATE), this), 3, 0);
    grid->addWidget(m_nameTemplate, 3, 1);
    grid->addWidget(m_reopen, 4, 0, 1, 2);
    grid->addWidget(new QLabel(LoadStr(IDS_SAVE_CACHE_DIR), this), 5, 0, 1, 2);
    grid->addWidget(m_cacheDir, 6, 0);
    grid->addWidget(m_browseCacheDir, 6, 1);
    grid->addWidget(new QLabel(LoadStr(IDS_SAVE_CACHE_SIZE), this), 7, 0);
    grid->addWidget(m_cacheSize, 7, 1);
    grid->setColumnStretch(0, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);

    connect(m_browseEegDir, &QPushButton::clicked, this, &CCustSave::OnBrowseEegDir);
    connect(m_browseCacheDir, &QPushButton::clicked, this, &CCustSave::OnBrowseCacheDir);
    // The other controls are taken at Apply.
    for (QLineEdit* edit : {m_eegDir, m_reserve})
        connect(edit, &QLineEdit::editingFinished, this, &CCustSave::OnChange);
}

void CCustSave::OnInitDialog()
{
    const CAppSettings& app = *m_services.settings;
    m_strEegDir = app.m_strEegDir;
    m_nReservedDiskSpace = app.m_nReservedDiskSpace;
    m_nFileNameTemplate = app.m_nFileNameTemplate;
    m_strRecCachePath = m_services.recCachePath ? m_services.recCachePath() : QString();
    // The minimum serves twice, as the default for a value not stored yet and as the floor for one
    // stored too small: a stored 4 is shown as 10.
    m_nRecCacheSize = std::max(GetProfileInt(kMain, kRecCacheSize, kMinCacheSize), kMinCacheSize);
    UpdateData(false);
}

// When saving, both numbers are read into locals before a member is touched, so a rejected number
// returns false with the members as they were. The cache size is not held to its minimum here;
// OnApply does that.
bool CCustSave::DoDataExchange(const CDataExchange& dx)
{
    if (dx.m_bSaveAndValidate) {
        int reserve = 0;
        int cacheSize = 0;
        if (!ReadIntegerEdit(m_reserve, reserve) || !ReadIntegerEdit(m_cacheSize, cacheSize))
            return false;
        m_strEegDir = m_eegDir->text();
        m_nReservedDiskSpace = reserve;
        // A combo with nothing selected has index -1, which is kept as template 0.
        m_nFileNameTemplate = std::max(m_nameTemplate->currentIndex(), 0);
        m_bReopenDocs = m_reopen->isChecked() ? 1 : 0;
        m_strRecCachePath = m_cacheDir->text();
        m_nRecCacheSize = cacheSize;
        return true;
    }
    m_eegDir->setText(m_strEegDir);
    m_reserve->setText(QString::number(m_nReservedDiskSpace));
    // A stored template outside the list is shown as no selection: with the two entries added
    // above, 2 becomes -1. Reading the controls back then turns it into 0.
    m_nameTemplate->setCurrentIndex(m_nFileNameTemplate >= 0 && m_nFileNameTemplate < m_nameTemplate->count()
                                        ? m_nFileNameTemplate
                                        : -1);
    m_reopen->setChecked(m_bReopenDocs != 0);
    m_cacheDir->setText(m_strRecCachePath);
    m_cacheSize->setText(QString::number(m_nRecCacheSize));
    return true;
}

// Compares the members, not the controls, so text still being typed does not count until
// UpdateData(true) has taken it. The cache size has no part in the answer; OnApply writes it
// without asking here.
bool CCustSave::IsChanged() const
{
    const CAppSettings& app = *m_services.settings;
    const QString cache = m_services.recCachePath ? m_services.recCachePath() : QString();
    return m_strEegDir != app.m_strEegDir || m_nReservedDiskSpace != app.m_nReservedDiskSpace
        || m_nFileNameTemplate != app.m_nFileNameTemplate
        || (m_services.reopenDocs && m_bReopenDocs != *m_services.reopenDocs) || m_strRecCachePath != cache;
}

// A number that cannot be read stops Apply before anything is written.
bool CCustSave::OnApply()
{
    if (!UpdateData(true))
        return false;
    CAppSettings& app = *m_services.settings;
    app.m_strEegDir = m_strEegDir;
    app.m_nReservedDiskSpace = m_nReservedDiskSpace;
    app.m_nFileNameTemplate = m_nFileNameTemplate;
    if (m_services.reopenDocs)
        *m_services.reopenDocs = m_bReopenDocs;
    // Raised before the write, so the profile and GetRecCacheSize agree: a typed 3 is stored as
    // 10.
    m_nRecCacheSize = std::max(m_nRecCacheSize, kMinCacheSize);
    WriteProfileInt(kMain, kRecCacheSize, m_nRecCacheSize);
    // A folder that is not there is not taken.
    if (!m_strRecCachePath.isEmpty() && CFilePath(m_strRecCachePath).IsDirectory()) {
        // The callback is skipped for an empty or absent folder, yet Apply still succeeds and the
        // other values stay written.
        if (m_services.changeRecCachePath)
            m_services.changeRecCachePath(m_strRecCachePath);
    }
    return CPropertyPage::OnApply();
}

void CCustSave::OnBrowseEegDir()
{
    Browse(m_eegDir);
}

void CCustSave::OnBrowseCacheDir()
{
    Browse(m_cacheDir);
}

// An empty result leaves the edit as it was and reports no change.
void CCustSave::Browse(QLineEdit* edit)
{
    const QString folder = BrowseForFolder(this, {}, edit->text());
    if (folder.isEmpty())
        return;
    edit->setText(folder);
    // Setting text from code does not emit editingFinished, so the change has to be reported by
    // hand.
    OnChange();
}
