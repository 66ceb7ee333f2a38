#include "updater/core/updater_paths.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/system_paths.h"
#include "tests/support/native_path.h"
#include "tests/support/temp_folder.h"
#include "updater/core/updater_settings.h"

namespace {

// An absolute path spelled with slashes as the platform completes it (a drive
// on Windows).
std::string FullPath(std::string_view path) { return platform::FullPath(Native(path)); }

class UpdaterPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CUpdaterSettings::ResetInstance();
    CUpdaterPaths::ResetInstance();
    base_ = temp_.path();
    platform::CreateFolders(Native(base_ + "/tmp"));
    SystemFolders system;
    system.executable = temp_ / "bin/Velmora Updater";
    system.temp = temp_ / "tmp";
    system.special.program_files = temp_ / "opt";
    system.special.system = temp_ / "usr/lib";
    system.special.user_profile = temp_ / "home";
    system.special.app_data = temp_ / "home/.config";
    system.special.common_app_data = temp_ / "var/lib";
    system.special.start_menu = temp_ / "home/.local/share/applications";
    system.special.desktop = temp_ / "home/Desktop";
    system.special.common_start_menu = temp_ / "usr/share/applications";
    system.special.common_desktop = temp_ / "desktop";
    system.special.windows = temp_ / "etc";
    ASSERT_TRUE(Paths().Init(system));
  }
  void TearDown() override {
    CUpdaterSettings::ResetInstance();
    CUpdaterPaths::ResetInstance();
  }

  static CUpdaterPaths& Paths() { return CUpdaterPaths::Instance(); }
  static SettingsValues& Settings() { return CUpdaterSettings::Instance().MutableValues(); }

  void InitTemp(const std::string& name, const std::string& version, const std::string& location,
                const std::string& url) {
    Settings().name = name;
    Settings().version = version;
    Settings().location = location;
    Settings().url = url;
    ASSERT_TRUE(Paths().InitUpdaterTemp());
  }

  TempFolder temp_;
  std::string base_;
};

TEST_F(UpdaterPathsTest, StepOneFillsTheSystemEntries) {
  struct Case {
    int entry;
    std::string expected;
  } cases[] = {
      {kPathUpdater, Native(base_ + "/bin//")},
      {kPathUpdaterFile, Native(base_ + "/bin/Velmora Updater")},
      {kPathTemp, Native(base_ + "/tmp/")},
      {kPathProgramFiles, Native(base_ + "/opt/")},
      {kPathSystem, Native(base_ + "/usr/lib/")},
      {kPathUserProfile, Native(base_ + "/home/")},
      {kPathAppData, Native(base_ + "/home/.config/")},
      {kPathCommonAppData, Native(base_ + "/var/lib/")},
      {kPathQuickLaunchCurrentUser,
       Native(base_ + "/home/.config//Microsoft/Internet Explorer/Quick Launch/")},
      {kPathMenuStartCurrentUser, Native(base_ + "/home/.local/share/applications/")},
      {kPathDesktopCurrentUser, Native(base_ + "/home/Desktop/")},
      {kPathQuickLaunchAllUsers,
       Native(base_ + "/var/lib//Microsoft/Internet Explorer/Quick Launch/")},
      {kPathMenuStartAllUsers, Native(base_ + "/usr/share/applications/")},
      {kPathDesktopAllUsers, Native(base_ + "/desktop/")},
      {kPathWindowsDirectory, Native(base_ + "/etc/")},
      {kPathApp, ""},
      {kPathUpdaterTemp, ""},
      {kPathUpdateServerPath, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Paths().Entry(c.entry), c.expected) << c.entry;
}

TEST_F(UpdaterPathsTest, StepOneFailsWithoutProgramOrTemporaryFolder) {
  CUpdaterPaths paths;
  EXPECT_FALSE(paths.Init(SystemFolders{"", "/tmp/x", {}}));
  EXPECT_FALSE(paths.Init(SystemFolders{"/bin/x", "", {}}));
}

TEST_F(UpdaterPathsTest, StepTwoCreatesTheTemporaryAndRollbackFolders) {
  InitTemp("Tool", "1.2", "/apps/tool/tool.exe", "https://host/path/updatefile.xml");
  EXPECT_EQ(Paths().Entry(kPathUpdaterTemp), Native(base_ + "/tmp/updater_temp_Tool/1.2/"));
  EXPECT_EQ(Paths().Entry(kPathRollback), Native(base_ + "/tmp/updater_temp_Tool/1.2/rollback/"));
  EXPECT_EQ(Paths().Entry(kPathApp), FullPath("/apps/tool/"));
  EXPECT_EQ(Paths().Entry(kPathUpdateServerPath), "https://host/path/updatefile.xml");
  EXPECT_EQ(Paths().Entry(kPathUpdateServerFile), "updatefile.xml");
  EXPECT_TRUE(platform::FolderExists(Native(base_ + "/tmp/updater_temp_Tool/1.2/rollback")));

  // A second start for another version uses another folder below the same one.
  InitTemp("Tool", "1.3", "/apps/tool/tool.exe", "");
  EXPECT_EQ(Paths().Entry(kPathUpdaterTemp), Native(base_ + "/tmp/updater_temp_Tool/1.3/"));
  EXPECT_TRUE(platform::FolderExists(Native(base_ + "/tmp/updater_temp_Tool/1.3/rollback")));
  EXPECT_TRUE(platform::FolderExists(Native(base_ + "/tmp/updater_temp_Tool/1.2/rollback")));
  EXPECT_EQ(Paths().Entry(kPathUpdateServerFile), "");
}

TEST_F(UpdaterPathsTest, StepTwoKeepsNameAndVersionInsideTheTemporaryFolder) {
  InitTemp("../../x", "..", "", "");
  EXPECT_EQ(Paths().Entry(kPathUpdaterTemp), Native(base_ + "/tmp/updater_temp_.._.._x/__/"));
  InitTemp("a\\b", "1/2", "", "");
  EXPECT_EQ(Paths().Entry(kPathUpdaterTemp), Native(base_ + "/tmp/updater_temp_a_b/1_2/"));
  EXPECT_TRUE(platform::FolderExists(Native(base_ + "/tmp/updater_temp_a_b/1_2/rollback")));
}

TEST_F(UpdaterPathsTest, StepTwoFailsWhenAFolderCannotBeCreated) {
  temp_.Write("tmp/updater_temp_Blocked", "a file where the folder belongs");
  Settings().name = "Blocked";
  EXPECT_FALSE(Paths().InitUpdaterTemp());
}

TEST_F(UpdaterPathsTest, ExpandsEveryPlaceholderInOrder) {
  Settings().root = Native("/srv/app");
  InitTemp("Tool", "1.2", "/apps/tool/tool.exe", "https://host/path/updatefile.xml");
  // The readers of paths turn their separators into the platform's before
  // they expand them; web addresses keep theirs.
  const std::string app = FullPath("/apps/tool/");
  const char separator = platform::PathSeparator();
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"%app%tool.ini", FullPath("/apps/tool/tool.ini")},
      {Native("%app%/tool.ini"), FullPath("/apps/tool/tool.ini")},
      {"%APP%tool.ini", "%APP%tool.ini"},
      {Native("%approot%/data"), Native("/srv/app/data")},
      {"%updater%lng", Native(base_ + "/bin/lng")},
      {"%updatertemp%file.zip", Native(base_ + "/tmp/updater_temp_Tool/1.2/file.zip")},
      {Native("%temp%/x"), Native(base_ + "/tmp/x")},
      {"%programfiles%Tool", Native(base_ + "/opt/Tool")},
      {"%system%x.so", Native(base_ + "/usr/lib/x.so")},
      {Native("%appdata%/Tool"), Native(base_ + "/home/.config/Tool")},
      {"%commonappdata%Tool", Native(base_ + "/var/lib/Tool")},
      {"%userprofile%x", Native(base_ + "/home/x")},
      {"%quicklaunchcurrentuser%",
       Native(base_ + "/home/.config/Microsoft/Internet Explorer/Quick Launch/")},
      {"%menustartcurrentuser%x", Native(base_ + "/home/.local/share/applications/x")},
      {"%desktopcurrentuser%x", Native(base_ + "/home/Desktop/x")},
      {"%quicklaunchallusers%x",
       Native(base_ + "/var/lib/Microsoft/Internet Explorer/Quick Launch/x")},
      {"%menustartallusers%x", Native(base_ + "/usr/share/applications/x")},
      {"%desktopallusers%x", Native(base_ + "/desktop/x")},
      {"%windowsdirectory%x", Native(base_ + "/etc/x")},
      {"%updateserverpath%", "https://host/path/updatefile.xml"},
      {"https://cdn/dl//f.zip?token=ab//cd", "https://cdn/dl//f.zip?token=ab//cd"},
      {"%updateserverpath%?a=b//c", "https://host/path/updatefile.xml?a=b//c"},
      {"%updateserverfile%", "updatefile.xml"},
      // The separator between the two is not doubled.
      {"%app%%app%", app + app.substr(app.find_first_not_of(separator))},
      {Native("//server/share/x"), Native("//server/share/x")},
      {Native("%unknown%/x"), Native("%unknown%/x")},
      {"%app", "%app"},
      {Native("a//b///c"), Native("a/b/c")},
      {"", ""},
      {Native("/"), Native("/")},
  };
  for (const auto& c : cases) EXPECT_EQ(Paths().Expand(c.text), c.expected) << c.text;
}

TEST_F(UpdaterPathsTest, TextInsertedByAPlaceholderIsSeenByLaterOnes) {
  Settings().root = "%temp%root";  // "%approot%" comes before "%temp%"
  InitTemp("Tool", "1", "/apps/tool.exe", "%app%x");
  EXPECT_EQ(Paths().Expand("%approot%"), Native(base_ + "/tmp/root"));
  EXPECT_EQ(Paths().Expand("%updateserverpath%"), "%app%x");  // "%app%" comes first
}

// "%app%" never becomes the file-system root, an empty or a relative folder:
// without a usable location it stays empty and the reason is kept.
TEST_F(UpdaterPathsTest, ALocationWithoutAFolderLeavesTheApplicationFolderUnknown) {
  struct Case {
    std::string location;
    std::string app;  // "" when unknown
  } cases[] = {
      {"", ""},
      {"/", ""},
      {"//", ""},
      {"/tool.exe", ""},
      {"//tool.exe", ""},
      {"tool.exe", Native(platform::CurrentFolder() + "/")},
      {"apps/tool.exe", Native(platform::CurrentFolder() + "/apps/")},
      {"/apps/tool.exe", FullPath("/apps/")},
      {"/apps/tool/tool.exe", FullPath("/apps/tool/")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    InitTemp("Tool", "1", c.location, "");
    EXPECT_EQ(Paths().Entry(kPathApp), c.app);
    EXPECT_EQ(Paths().ApplicationFolderProblem().empty(), !c.app.empty())
        << Paths().ApplicationFolderProblem();
    EXPECT_EQ(Paths().FirstUnknownPlaceholder("%temp%x %app%y"), c.app.empty() ? "%app%" : "");
  }
  InitTemp("Tool", "1", "", "");
  EXPECT_EQ(Paths().ApplicationFolderProblem(),
            "no application location is set (APPLICATION LOCATION in the settings file, or "
            "-applocation)");
  InitTemp("Tool", "1", "/tool.exe", "");
  EXPECT_EQ(Paths().ApplicationFolderProblem(), "the application location '" +
                                                    FullPath("/tool.exe") +
                                                    "' names no folder below the file-system root");
}

// The same for every other placeholder whose folder comes from an empty value.
TEST_F(UpdaterPathsTest, EmptyFoldersAreUnknownPlaceholders) {
  CUpdaterPaths paths;
  SystemFolders system;
  system.executable = temp_ / "bin/Velmora Updater";
  system.temp = temp_ / "tmp";
  system.special.program_files = temp_ / "opt";
  ASSERT_TRUE(paths.Init(system));
  EXPECT_EQ(paths.Entry(kPathProgramFiles), Native(base_ + "/opt/"));
  for (int entry :
       {kPathSystem, kPathAppData, kPathCommonAppData, kPathUserProfile, kPathMenuStartCurrentUser,
        kPathDesktopCurrentUser, kPathMenuStartAllUsers, kPathDesktopAllUsers,
        kPathQuickLaunchCurrentUser, kPathQuickLaunchAllUsers, kPathWindowsDirectory})
    EXPECT_EQ(paths.Entry(entry), "") << entry;
  EXPECT_EQ(paths.FirstUnknownPlaceholder("%programfiles%x %temp%y"), "");
  EXPECT_EQ(paths.FirstUnknownPlaceholder("%programfiles%x %appdata%y"), "%appdata%");
  EXPECT_EQ(paths.FirstUnknownPlaceholder("%quicklaunchcurrentuser%x"), "%quicklaunchcurrentuser%");
  EXPECT_EQ(paths.FirstUnknownPlaceholder("%windowsdirectory%"), "%windowsdirectory%");
  EXPECT_EQ(paths.FirstUnknownPlaceholder("no placeholder"), "");

  // ROOT: empty or the root itself.
  for (const std::string root : {"", "/", "relative"}) {
    Settings().root = root;
    EXPECT_EQ(paths.FirstUnknownPlaceholder("%approot%/data"), "%approot%") << root;
  }
  Settings().root = "/srv/app";
  EXPECT_EQ(paths.FirstUnknownPlaceholder("%approot%/data"), "");
  // The server's address is no folder: only an empty one is unknown.
  InitTemp("Tool", "1", "/apps/tool.exe", "");
  EXPECT_EQ(Paths().FirstUnknownPlaceholder("%updateserverpath%"), "%updateserverpath%");
  InitTemp("Tool", "1", "/apps/tool.exe", "https://h/u.xml");
  EXPECT_EQ(Paths().FirstUnknownPlaceholder("%updateserverpath% %updateserverfile%"), "");
}

TEST(UpdaterPathsCredentials, ReplacesCredentialPlaceholdersOnce) {
  SettingsValues values;
  values.ftp_username = "fu";
  values.ftp_password = "fp%httppassword%";
  values.http_username = "hu%ftpusername%";
  values.http_password = "hp";
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"ftp://%ftpusername%:%ftppassword%@host/x", "ftp://fu:fp%httppassword%@host/x"},
      {"http://%httpusername%:%httppassword%@host/", "http://hu%ftpusername%:hp@host/"},
      {"%ftpusername%%ftpusername%", "fufu"},
      {"%FTPUSERNAME% %ftpusername %ftpusername", "%FTPUSERNAME% %ftpusername %ftpusername"},
      {"%%httppassword%%", "%hp%"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplaceCredentialPlaceholders(c.text, values), c.expected) << c.text;

  CUpdaterSettings::ResetInstance();
  CUpdaterSettings::Instance().MutableValues() = values;
  EXPECT_EQ(ReplaceCredentialPlaceholders("%httppassword%"), "hp");
  CUpdaterSettings::ResetInstance();
}

TEST(UpdaterPathsHelpers, FolderOfFileNameOfAndCollapse) {
  // Web addresses keep every character; only file-system paths, in the
  // platform's form, are collapsed.
  const bool slash = platform::PathSeparator() == '/';
  struct Case {
    std::string path;
    std::string folder;
    std::string file_name;
    std::string collapsed;
  } cases[] = {
      {"", "", "", ""},
      {Native("/"), Native("/"), "", Native("/")},
      {Native("//"), Native("/"), "", Native("//")},
      {Native("///x"), Native("//"), "x", Native("//x")},
      {"a", "", "a", "a"},
      {Native("/a"), Native("/"), "a", Native("/a")},
      {Native("a//b"), Native("a/"), "b", Native("a/b")},
      {Native("/a/b/c.txt"), Native("/a/b"), "c.txt", Native("/a/b/c.txt")},
      {Native("/a//b//"), Native("/a//b/"), "", Native("/a/b/")},
      {"a\\b\\c", "a\\b", "c", "a\\b\\c"},
      {"a\\b/c", "a\\b", "c", "a\\b/c"},
      {"https://host//path/file.xml", "https://host//path", "file.xml",
       "https://host//path/file.xml"},
      {"https://cdn/dl//f.zip?token=ab//cd", "https://cdn/dl//f.zip?token=ab/", "cd",
       "https://cdn/dl//f.zip?token=ab//cd"},
      {"ftp://user@mirror//pub/f.zip", "ftp://user@mirror//pub", "f.zip",
       "ftp://user@mirror//pub/f.zip"},
      {"file:///x", "file://", "x", "file:///x"},
      {Native("/a//b -u ") + "https://h//x" + Native(" //c"),
       Native("/a//b -u ") + "https://h//x" + Native(" /"), "c",
       Native("/a/b -u ") + "https://h//x" + Native(" /c")},
      // A run after ":" stays where the separator is the slash (no drives);
      // a drive's separators are collapsed like any others.
      {Native("C://x//y"), Native("C://x/"), "y", slash ? "C://x/y" : "C:\\x\\y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::FolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(platform::FileNameOf(c.path), c.file_name) << c.path;
    EXPECT_EQ(CollapseSeparators(c.path), c.collapsed) << c.path;
  }
}

TEST(UpdaterPathsHelpers, FolderComponentCannotLeaveItsParent) {
  struct Case {
    std::string name;
    std::string expected;
  } cases[] = {
      {"My App", "My App"}, {"1.2.3.4", "1.2.3.4"}, {".", "_"}, {"..", "__"},
      {"../x", ".._x"},     {"a\\b", "a_b"},        {"", ""},   {std::string("a\0b", 3), "a_b"},
  };
  for (const auto& c : cases) EXPECT_EQ(FolderComponent(c.name), c.expected) << c.name;
}

}  // namespace
