/*
 * Exercises CRegKeyRef and CSvcMgr against the real Windows registry and service manager. The
 * registry tests share one key under HKEY_CURRENT_USER, removed before and after each of them, and
 * values are written with plain API calls, so that the class under test does not prepare its own
 * input. lastError is compared after calls to tell failures apart.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "svc_mgr.hpp"

namespace {

const char kTestKey[] = "Software\\KivoTests\\VigilRegKey";

class RegKey : public testing::Test {
 protected:
  // The result is ignored, since the key may well be absent here. RegDeleteKeyA refuses a key that
  // has subkeys, so tests should put values directly under kTestKey.
  void SetUp() override { ::RegDeleteKeyA(HKEY_CURRENT_USER, kTestKey); }
  void TearDown() override { ::RegDeleteKeyA(HKEY_CURRENT_USER, kTestKey); }

  static void SetValue(const char* name, DWORD type, const std::string& data) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Stores exactly data.size() bytes and adds no terminator, so the row decides which closing
    // zeros exist.
    ASSERT_EQ(::RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                               static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    ::RegCloseKey(key);
  }
};

TEST_F(RegKey, ReadMultiStringCases) {
  using V = std::vector<std::string>;
  struct Case {
    // Built with an explicit length, because a plain literal would stop at the first zero byte.
    std::string data;
    V list;
  } cases[] = {
      {std::string("A\0B\0\0", 5), V{"A", "B"}},
      {std::string("A\0B\0", 4), V{"A", ""}},
      {std::string("A\0\0B\0\0", 6), V{"A", "", "B"}},
      {std::string("\0\0", 2), V{}},
      {std::string(), V{}},
      {std::string("\xC4\xE3\0\0", 4), V{"\xC4\xE3"}},
  };
  for (const Case& c : cases) {
    SetValue("List", REG_MULTI_SZ, c.data);
    Orin::CRegKeyRef root;
    ASSERT_TRUE(root.OpenKey(HKEY_CURRENT_USER, "", KEY_READ));
    Orin::CRegKeyRef key = root.SubKey(kTestKey, KEY_ALL_ACCESS, REG_OPTION_NON_VOLATILE, nullptr);
    ASSERT_TRUE(key.IsOpen());
    // Must be gone afterwards, even when the value holds no strings.
    V list{"stale"};
    EXPECT_TRUE(key.ReadMultiString("List", list));
    EXPECT_EQ(list, c.list) << c.data.size();
  }
}

TEST_F(RegKey, WrongTypeAndMissingValue) {
  SetValue("List", REG_SZ, std::string("A\0", 2));
  Orin::CRegKeyRef key;
  ASSERT_TRUE(key.OpenKey(HKEY_CURRENT_USER, kTestKey, KEY_READ));
  std::vector<std::string> list{"kept"};
  EXPECT_FALSE(key.ReadMultiString("List", list));
  EXPECT_EQ(key.lastError, Orin::CRegKeyRef::kNotMultiString);
  // Unlike a successful read, a failed one leaves the caller's list as it was.
  EXPECT_EQ(list, std::vector<std::string>{"kept"});
  EXPECT_FALSE(key.ReadMultiString("Missing", list));
  EXPECT_EQ(key.lastError, ERROR_FILE_NOT_FOUND);
}

TEST_F(RegKey, OpenCloseAndSharedCells) {
  Orin::CRegKeyRef key;
  EXPECT_FALSE(key.IsOpen());
  std::vector<std::string> list;
  EXPECT_FALSE(key.ReadMultiString("List", list));  // not open: nothing called
  EXPECT_EQ(key.lastError, 0);
  Orin::CRegKeyRef closedSub = key.SubKey("x", KEY_READ, 0, nullptr);
  EXPECT_FALSE(closedSub.IsOpen());

  EXPECT_FALSE(key.OpenKey(HKEY_CURRENT_USER, kTestKey, KEY_READ));  // does not exist yet
  EXPECT_EQ(key.lastError, ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(key.IsOpen());

  EXPECT_TRUE(key.CreateKey(HKEY_CURRENT_USER, kTestKey, KEY_ALL_ACCESS, 0, nullptr));
  EXPECT_EQ(key.lastError, 0);
  EXPECT_EQ(key.Access(), static_cast<REGSAM>(KEY_ALL_ACCESS));
  {
    Orin::CRegKeyRef copy = key;
    // Both share one handle and one count; the end of the copy's scope takes it back to 1.
    EXPECT_EQ(key.Users(), 2);
    EXPECT_EQ(copy.Handle(), key.Handle());
  }
  EXPECT_EQ(key.Users(), 1);
  Orin::CRegKeyRef copy = key;
  key.Close();
  EXPECT_FALSE(key.IsOpen());
  EXPECT_EQ(key.Access(), 0u);
  EXPECT_EQ(key.lastError, Orin::CRegKeyRef::kClosed);
  // The copy keeps the key open on its own.
  EXPECT_TRUE(copy.IsOpen());
  EXPECT_EQ(copy.Users(), 1);
  DWORD values = 0;
  // Asks Windows itself, which shows that the handle still works and not just that the copy
  // reports it open.
  EXPECT_EQ(::RegQueryInfoKeyA(copy.Handle(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               &values, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  key.Close();  // closing a closed key leaves it alone
  EXPECT_EQ(key.lastError, Orin::CRegKeyRef::kClosed);
}

TEST_F(RegKey, ConnectToTheLocalMachine) {
  Orin::CRegKeyRef root;
  ASSERT_TRUE(root.Connect("", HKEY_CURRENT_USER, KEY_READ));
  EXPECT_EQ(root.Access(), static_cast<REGSAM>(KEY_READ));
  // Asks for full access although root has KEY_READ: rights are requested for the subkey itself.
  Orin::CRegKeyRef key = root.SubKey(kTestKey, KEY_ALL_ACCESS, 0, nullptr);
  EXPECT_TRUE(key.IsOpen());  // created when missing
}

TEST(SvcMgr, UnknownServiceDoesNotExist) {
  Orin::CSvcMgr manager;
  EXPECT_FALSE(manager.Exists("x"));  // no cell: nothing called
  EXPECT_EQ(manager.lastError, 0u);
  // Windows normally grants this access to administrators only, so the error codes below need an
  // elevated process.
  manager.Open("", "ServicesActive", SC_MANAGER_ALL_ACCESS);
  EXPECT_FALSE(manager.Exists("KivoNoSuchService"));
  EXPECT_EQ(manager.lastError, static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  EXPECT_FALSE(manager.OpenService("KivoNoSuchService", SERVICE_START));
  EXPECT_FALSE(manager.DeleteService("KivoNoSuchService"));
  EXPECT_EQ(manager.lastError, static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  // Checked for being non-empty and no more, as system texts depend on the language.
  EXPECT_FALSE(manager.ErrorText().empty());
}

}  // namespace
