// GUI tests run the real windows on Qt's offscreen platform; the window-work tests on
// a real X server (xcb).
#include <gtest/gtest.h>
#include <QApplication>
#include <QTemporaryDir>
#include <memory>

#include "tests/gui/RunState.h"

#ifndef TW_GUI_TEST_PLATFORM
#define TW_GUI_TEST_PLATFORM "offscreen"
#endif

namespace {

// Before each test: the run's globals as at start, and a program directory of its own,
// so no test depends on which tests ran before it in this process.
class FreshRun : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        dir_ = std::make_unique<QTemporaryDir>();
        tw::test::ResetRunState(dir_->path().toStdString() + "/");
    }
    std::unique_ptr<QTemporaryDir> dir_;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", TW_GUI_TEST_PLATFORM);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    tw::test::RecordInitialRunState();
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRun);
    return RUN_ALL_TESTS();
}
