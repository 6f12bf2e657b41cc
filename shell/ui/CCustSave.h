#pragma once
// The "Save" page of the settings: where records are saved, the free disk
// space to keep, how new files are named, whether the last records reopen
// at start, and the record cache folder with its size limit. The cache
// folder (only an existing one) and size are written at once on Apply; the
// rest goes to the application, which writes it at exit.

#include "shell/ui/CPropertyPage.h"

#include <functional>

class CAppSettings;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CCustSave : public CPropertyPage
{
    Q_OBJECT
public:
    static constexpr int IDD = 264;
    static constexpr int IDC_EEG_DIR = 1280;
    static constexpr int IDC_BROWSE_EEG_DIR = 1196;
    static constexpr int IDC_RESERVE = 1274;
    static constexpr int IDC_NAME_TEMPLATE = 3249;
    static constexpr int IDC_REOPEN = 4001;
    static constexpr int IDC_CACHE_DIR = 1281;
    static constexpr int IDC_BROWSE_CACHE_DIR = 1197;
    static constexpr int IDC_CACHE_SIZE = 321;
    /// The smallest record cache, in units of 1,000,000,000 bytes.
    static constexpr int kMinCacheSize = 10;

    struct Services {
        /// The EEG folder, reserved space and file-name template.
        CAppSettings* settings = nullptr;
        /// The application's reopen flag ("Main"/"DoReopenDocs" at exit).
        int* reopenDocs = nullptr;
        std::function<QString()> recCachePath;
        /// Takes an existing folder as the record cache and writes it.
        std::function<void(const QString& folder)> changeRecCachePath;
    };

    explicit CCustSave(Services services, QWidget* parent = nullptr);

    bool OnApply() override;
    bool IsChanged() const override;

    void OnBrowseEegDir();
    void OnBrowseCacheDir();

    int GetRecCacheSize() const { return m_nRecCacheSize; }

protected:
    void OnInitDialog() override;
    bool DoDataExchange(const CDataExchange& dx) override;

private:
    void Browse(QLineEdit* edit);

    Services m_services;
    QString m_strEegDir;
    int m_nReservedDiskSpace = 200;
    int m_nFileNameTemplate = 0;
    int m_bReopenDocs = 0;
    QString m_strRecCachePath;
    int m_nRecCacheSize = kMinCacheSize;

    QLineEdit* m_eegDir;
    QPushButton* m_browseEegDir;
    QLineEdit* m_reserve;
    QComboBox* m_nameTemplate;
    QCheckBox* m_reopen;
    QLineEdit* m_cacheDir;
    QPushButton* m_browseCacheDir;
    QLineEdit* m_cacheSize;
};
