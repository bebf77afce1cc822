#pragma once

#include <gtest/gtest.h>

#include <QApplication>

namespace tw::test {

// One QApplication for the whole test program, made before the first test runs.
class WidgetTestApp : public testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "settings_widget_test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override { delete app_; }

 private:
  QApplication* app_ = nullptr;
};

inline testing::Environment* const kWidgetTestApp =
    testing::AddGlobalTestEnvironment(new WidgetTestApp);

}  // namespace tw::test
