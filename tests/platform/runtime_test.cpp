#include "platform/runtime/channels.h"
#include "platform/runtime/error_hook.h"

#include <gtest/gtest.h>

namespace tarvo::runtime {
namespace {

TEST(ChannelsTest, MessagesReachTheRegisteredHandlerAndMissingChannelsFail) {
  registerChannel("test/echo",
                  [](const QString& method, const QVariant& args) { return QVariant(method + ":" + args.toString()); });
  EXPECT_TRUE(hasChannel("test/echo"));
  EXPECT_EQ(invokeChannel("test/echo", "say", "hi").toString(), "say:hi");
  unregisterChannel("test/echo");
  EXPECT_FALSE(hasChannel("test/echo"));
  EXPECT_THROW(invokeChannel("test/echo", "say"), ChannelNotRegistered);
}

TEST(ErrorHookTest, AThrowingHookDoesNotEscape) {
  setUncaughtErrorHook([](std::exception_ptr, const QString&) { throw std::runtime_error("hook failed"); });
  EXPECT_NO_THROW(reportUncaughtError(std::make_exception_ptr(std::runtime_error("x")), "ctx"));
  setUncaughtErrorHook({});
  EXPECT_EQ(describeError(std::make_exception_ptr(std::runtime_error("why"))), "why");
  EXPECT_EQ(describeError(std::make_exception_ptr(42)), "unknown error");
}

}  // namespace
}  // namespace tarvo::runtime
