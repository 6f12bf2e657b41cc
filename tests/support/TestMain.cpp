// The main of every test executable: an isolated home, then the Qt
// application object the suite needs (VM_TEST_APP: 0 none, 1 core, 2 gui).

#include "tests/support/TestEnv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#if VM_TEST_APP == 2
#include <QApplication>
#endif

int main(int argc, char** argv)
{
    vmtest::IsolateEnvironment();
    ::testing::InitGoogleMock(&argc, argv);
    int rc = 0;
    {
#if VM_TEST_APP == 2
        QApplication app(argc, argv);
#elif VM_TEST_APP == 1
        QCoreApplication app(argc, argv);
#endif
        rc = RUN_ALL_TESTS();
    }
    vmtest::CleanUpEnvironment();
    return rc;
}
