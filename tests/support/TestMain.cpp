// The main of every test executable: an isolated home (fresh folders for
// each test), then the Qt application object the suite needs (VM_TEST_APP:
// 0 none, 1 core, 2 gui, 3 the workstation's own) and, where the suite uses the settings store, an
// empty store for each test (VM_TEST_FRESH_STORE).

#include "tests/support/TestEnv.h"
#if VM_TEST_FRESH_STORE
#include "tests/support/FreshStore.h"
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#if VM_TEST_APP == 2
#include <QApplication>
#elif VM_TEST_APP == 3
#include "shell/ui/CFaultSafeApplication.h"
#endif

int main(int argc, char** argv)
{
    vmtest::IsolateEnvironment();
    ::testing::InitGoogleMock(&argc, argv);
    vmtest::GiveEachTestFreshFolders();
#if VM_TEST_FRESH_STORE
    vmtest::GiveEachTestAFreshStore();
#endif
    int rc = 0;
    {
#if VM_TEST_APP == 3
        CFaultSafeApplication app(argc, argv);
#elif VM_TEST_APP == 2
        QApplication app(argc, argv);
#elif VM_TEST_APP == 1
        QCoreApplication app(argc, argv);
#endif
        rc = RUN_ALL_TESTS();
    }
    vmtest::CleanUpEnvironment();
    return rc;
}
