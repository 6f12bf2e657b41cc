#include "tests/support/FreshStore.h"

#include "core/settings/RegistryStore.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

class FreshStoreListener : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override
    {
        RegistryStore& store = RegistryStore::Instance();
        store.Flush(); // nothing pending may be written after the file goes
        QFile::remove(store.FilePath());
        store.Reload();
    }
};

} // namespace

namespace vmtest {

void GiveEachTestAFreshStore()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStoreListener);
}

} // namespace vmtest
